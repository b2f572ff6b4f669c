#pragma once
// Mnemonics for a window's captions, chosen after their translation so that
// every language gets its own: each caption without one takes the first
// letter not yet taken, a word's first letter before the others.
#include <QChar>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

class QAbstractButton;
class QTabWidget;

namespace orgtree {

// The captions with a mnemonic each where a letter not in taken allows;
// captions that have one keep it and take its letter. "&&" stays a literal
// '&'. taken gains the letters given (lower case).
QStringList WithMnemonics(const QStringList& captions, QSet<QChar>& taken);
QStringList WithMnemonics(const QStringList& captions);

// The caption without its mnemonic marker ("&&" becomes '&').
QString WithoutMnemonic(const QString& caption);

// Gives mnemonics to the buttons always shown and the tabs of the pages,
// in this order, then to the buttons of each page: those of one page share
// no letter with what is always shown, but may with another page's.
void AddMnemonics(const std::vector<QAbstractButton*>& shown, QTabWidget& pages,
                  const std::vector<std::vector<QAbstractButton*>>& onPages);

}  // namespace orgtree
