#pragma once
// A window whose server went away keeps its work; when the server is back,
// the next save attaches again instead of failing on the dead connection.
#include "data/database.h"

namespace orgtree {

// Attaches db again, with its own parameters and after-connect step, when
// its connection was lost; does nothing while it answers. Raises DbError
// when the new attach fails (the server is still away) or the database
// fails otherwise.
void ReattachIfLost(Database& db);

}  // namespace orgtree
