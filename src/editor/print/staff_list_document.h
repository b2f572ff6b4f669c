#pragma once
// The staff list as a paged document: a title, the sections' headings in
// tree order indented by level, the chief first, then the users; on every
// page a footer with the database's name, the date and the page number.
#include <QByteArray>
#include <QDate>
#include <QPagedPaintDevice>
#include <QString>

#include "editor/core/staff_list.h"

namespace orgtree {

struct StaffListFooter {
  QString Database;
  QDate Date;
};

// Lays the list out on device's pages and paints them; false when the
// device cannot be painted on (a printer that failed to start).
bool PaintStaffList(const StaffList& list, const StaffListFooter& footer,
                    QPagedPaintDevice& device);

// The list as the bytes of an A4 PDF file; empty when Qt could not write it.
QByteArray StaffListPdf(const StaffList& list, const StaffListFooter& footer);

}  // namespace orgtree
