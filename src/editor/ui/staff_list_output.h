#pragma once
// "Списък на служителите …" in the window: the staff list of the selected
// branch saved as PDF or printed, as the user chooses.
#include <string>

#include "editor/print/staff_list_document.h"

class QWidget;

namespace orgtree {

// Asks whether to save or print, then does it; says why when it fails.
void OfferStaffList(QWidget* parent, const StaffList& list, const StaffListFooter& footer);
// Writes the list as PDF to path; false after saying why.
bool SaveStaffList(const StaffList& list, const StaffListFooter& footer, const std::string& path);

}  // namespace orgtree
