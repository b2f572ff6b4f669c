#pragma once
// A read-only list over the cached rows of a Query, as the data-bound list
// boxes dblDest (DEST_TXT keyed by DEST_ID) and dblResols (RES_TXT keyed by
// RES_ID) show them. The list follows the query: it resets when the query
// opens or closes, grows as the query fetches more rows (a query that
// fetches as needed is asked for more as the view needs them: canFetchMore,
// fetchMore) and reports each change of the current record; choosing a row
// makes it the query's current record.
#include <QAbstractListModel>
#include <functional>
#include <string>

#include "data/query.h"

namespace orgtree {

class QueryListModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  // Takes over the query's AfterOpen, AfterClose, AfterScroll and row-fetch
  // events (currentRowChanged stands for AfterScroll) until the model is
  // destroyed.
  QueryListModel(Query& query, std::string keyField, std::string textField,
                 QObject* parent = nullptr);
  ~QueryListModel() override;

  Query& query() const { return query_; }
  // The query's own AfterScroll, run before currentRowChanged. It may raise:
  // the error leaves through whatever moved the query.
  std::function<void()> AfterScroll;

  int rowCount(const QModelIndex& parent = {}) const override;
  // Display: the text field; Qt::UserRole: the key.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  // The rows before the first one of a query opened at a place in its order
  // (Query::FetchEarlier): a page of them at a time, growing with the rows
  // shown; returns how many came.
  bool canFetchEarlier() const { return query_.CanFetchEarlier(); }
  int fetchEarlier();
  // Over the whole list: the rows not fetched yet are fetched first, so that
  // the view's type-ahead search finds every user.
  QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
                        Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith |
                                                              Qt::MatchWrap)) const override;

  // The row of the current record; -1 while the query is closed or empty.
  int currentRow() const;
  // Makes row the current record; nothing happens for a row out of range or
  // the current one.
  void setCurrentRow(int row);
  // The key of the current record; 0 for none.
  int keyValue() const;
  // Locates key (exact match); false, the current record kept, when absent.
  bool setKeyValue(int key);

 signals:
  // After the query's current record changed, its opening included.
  void currentRowChanged(int row);

 private:
  void Fetching(const std::function<void()>& fetch) const;
  QString Text(int row) const;
  int Key(int row) const;

  Query& query_;
  std::string keyField_, textField_;
};

}  // namespace orgtree
