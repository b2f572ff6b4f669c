#include "editor/ui/list_models.h"

#include <algorithm>

#include "data/db_error.h"
#include "editor/core/db_failure_text.h"
#include "support/dialogs.h"
#include "support/i18n.h"
#include "support/widgets/qt_text.h"

namespace orgtree {

QueryListModel::QueryListModel(Query& query, std::string keyField, std::string textField,
                               QObject* parent)
    : QAbstractListModel(parent),
      query_(query),
      keyField_(std::move(keyField)),
      textField_(std::move(textField)) {
  // Opening and closing change every row at once; a reset is the honest signal.
  query_.AfterOpen = [this](Query&) {
    beginResetModel();
    endResetModel();
  };
  query_.AfterClose = [this](Query&) {
    beginResetModel();
    endResetModel();
  };
  query_.AfterScroll = [this](Query&) {
    if (AfterScroll) AfterScroll();
    emit currentRowChanged(currentRow());
  };
  // Rows fetched by whatever moved the query (a Locate, a walk over every
  // user) join the view as they come.
  query_.BeforeRowsFetched = [this](Query&, int first, int count) {
    beginInsertRows({}, first, first + count - 1);
  };
  query_.AfterRowsFetched = [this](Query&) { endInsertRows(); };
  query_.BeforeRowsPrepended = [this](Query&, int count) { beginInsertRows({}, 0, count - 1); };
  query_.AfterRowsPrepended = [this](Query&) { endInsertRows(); };
}

QueryListModel::~QueryListModel() {
  query_.AfterOpen = nullptr;
  query_.AfterClose = nullptr;
  query_.AfterScroll = nullptr;
  query_.BeforeRowsFetched = nullptr;
  query_.AfterRowsFetched = nullptr;
  query_.BeforeRowsPrepended = nullptr;
  query_.AfterRowsPrepended = nullptr;
}

int QueryListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : query_.RecordCount();
}

QVariant QueryListModel::data(const QModelIndex& index, int role) const {
  // An index kept from before a reset may point past the present rows and yields an empty value.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::DisplayRole) return Text(index.row());
  if (role == Qt::UserRole) return Key(index.row());
  return {};
}

Qt::ItemFlags QueryListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

bool QueryListModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && query_.CanFetchMore();
}

// A page of a few hundred rows, growing with the rows already shown, so
// that scrolling to the end of a long list takes a few dozen steps.
void QueryListModel::fetchMore(const QModelIndex& parent) {
  if (parent.isValid()) return;
  Fetching([this] { query_.FetchMore(std::max(kFetchPageRows, query_.RecordCount() / 2)); });
}

int QueryListModel::fetchEarlier() {
  int count = 0;
  Fetching(
      [&] { count = query_.FetchEarlier(std::max(kFetchPageRows, query_.RecordCount() / 2)); });
  return count;
}

QModelIndexList QueryListModel::match(const QModelIndex& start, int role, const QVariant& value,
                                      int hits, Qt::MatchFlags flags) const {
  Fetching([this] { query_.FetchAllRows(); });
  return QAbstractListModel::match(start, role, value, hits, flags);
}

// Called by the view from the event loop, which no error may leave: a
// failed fetch is shown, and the list ends with the rows it has.
void QueryListModel::Fetching(const std::function<void()>& fetch) const {
  try {
    fetch();
  } catch (const DbError& e) {
    Dialogs().ShowMessage(DbFailureMessage(Tr("Действието не е завършено."), e));
  }
}

QString QueryListModel::Text(int row) const {
  // Looked up by name on each call; a missing field gives an empty text, and in Key a 0.
  const int field = query_.FindField(textField_);
  return field < 0 ? QString() : ToQ(query_.CellAt(row + 1, field).AsString());
}

int QueryListModel::Key(int row) const {
  const int field = query_.FindField(keyField_);
  return field < 0 ? 0 : query_.CellAt(row + 1, field).AsInteger();
}

// Record 1 is row 0.
int QueryListModel::currentRow() const {
  return query_.Active() && !query_.IsEmpty() ? query_.RecNo() - 1 : -1;
}

void QueryListModel::setCurrentRow(int row) {
  // Stopping at the current row also ends the loop when a view answers currentRowChanged by
  // calling back here.
  if (row < 0 || row >= rowCount() || row == currentRow()) return;
  query_.SetRecNo(row + 1);
}

int QueryListModel::keyValue() const {
  const int row = currentRow();
  return row < 0 ? 0 : Key(row);
}

bool QueryListModel::setKeyValue(int key) {
  // Locate is tried only on an open query that has the key field; otherwise the answer is false.
  return query_.Active() && query_.FindField(keyField_) >= 0 &&
         query_.Locate(keyField_, Value(key));
}

}  // namespace orgtree
