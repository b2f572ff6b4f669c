/*
 * Chooses keyboard mnemonics for button and tab captions by inserting '&' before a letter. One set
 * of lower-case letters passes from the always shown buttons to the tabs, and each page's buttons
 * then work on a copy of it, so the order of the calls decides who gets a letter first.
 */
#include "editor/ui/mnemonics.h"

#include <QAbstractButton>
#include <QSet>
#include <QTabWidget>

namespace orgtree {

namespace {

// The index of the character after a single '&'; -1 for none.
qsizetype MnemonicAt(const QString& caption) {
  // Stops one short of the end, so a trailing '&' marks nothing.
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    if (caption[i + 1] != u'&') return i + 1;
    ++i;  // a literal '&'
  }
  return -1;
}

bool WordStart(const QString& caption, qsizetype i) {
  return i == 0 || !caption[i - 1].isLetterOrNumber();
}

// The first free letter of caption, word starts first; -1 for none.
qsizetype FreeLetter(const QString& caption, const QSet<QChar>& taken) {
  // With 's' taken, "Save as" gets the 'a' of "as" in the first pass, though the 'a' in "Save"
  // comes earlier; only the second pass looks inside words.
  for (const bool wordStartsOnly : {true, false}) {
    for (qsizetype i = 0; i < caption.size(); ++i) {
      if (caption[i] == u'&') {
        ++i;  // "&&": neither character is a letter
        continue;
      }
      if (!caption[i].isLetterOrNumber() || taken.contains(caption[i].toLower())) continue;
      if (!wordStartsOnly || WordStart(caption, i)) return i;
    }
  }
  return -1;
}

}  // namespace

QString WithoutMnemonic(const QString& caption) {
  QString out;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    // Skips the marker and copies what follows unchecked, so "A&&B" gives "A&B"; a lone '&' at the
    // end stays.
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out;
}

QStringList WithMnemonics(const QStringList& captions) {
  QSet<QChar> taken;
  return WithMnemonics(captions, taken);
}

QStringList WithMnemonics(const QStringList& captions, QSet<QChar>& taken) {
  // Letters of captions already marked are reserved first, or an earlier unmarked caption could
  // take the letter of a later marked one.
  for (const QString& caption : captions) {
    if (const qsizetype at = MnemonicAt(caption); at >= 0) taken.insert(caption[at].toLower());
  }
  QStringList out;
  for (const QString& caption : captions) {
    QString marked = caption;
    if (MnemonicAt(caption) < 0) {
      // With no free letter left the caption goes out unchanged.
      if (const qsizetype at = FreeLetter(caption, taken); at >= 0) {
        taken.insert(caption[at].toLower());
        marked.insert(at, u'&');
      }
    }
    out << marked;
  }
  return out;
}

namespace {

// Passes all the texts in one call, so that marks already on later buttons are reserved too; the
// result keeps order and length, so index i fits both lists.
void Mark(const std::vector<QAbstractButton*>& buttons, QSet<QChar>& taken) {
  QStringList captions;
  for (const QAbstractButton* button : buttons) captions << button->text();
  const QStringList marked = WithMnemonics(captions, taken);
  for (std::size_t i = 0; i < buttons.size(); ++i) buttons[i]->setText(marked[qsizetype(i)]);
}

}  // namespace

void AddMnemonics(const std::vector<QAbstractButton*>& shown, QTabWidget& pages,
                  const std::vector<std::vector<QAbstractButton*>>& onPages) {
  QSet<QChar> taken;
  Mark(shown, taken);
  QStringList tabs;
  for (int i = 0; i < pages.count(); ++i) tabs << pages.tabText(i);
  const QStringList marked = WithMnemonics(tabs, taken);
  for (int i = 0; i < pages.count(); ++i) pages.setTabText(i, marked[i]);
  for (const std::vector<QAbstractButton*>& page : onPages) {
    // A fresh copy for each page: its letters stay clear of the shared ones but are free again for
    // the next page.
    QSet<QChar> pageTaken = taken;
    Mark(page, pageTaken);
  }
}

}  // namespace orgtree
