#pragma once
// The users of RESOLUTORS_NOM whose name stands on no node of the tree,
// split into active and inactive ones, in the order of their names. A name
// stands on a node when the caption has the same length and bytes, Latin
// a..z matching A..Z; the node's kind and RES_ID play no part.
#include <functional>
#include <string>
#include <vector>

#include "data/database.h"
#include "hierarchy/tree.h"

namespace orgtree {

struct MissingUser {
  int ResId = 0;
  std::string Name;  // RES_TXT, Windows-1251
  bool operator==(const MissingUser&) const = default;
};

struct MissingUsers {
  std::vector<MissingUser> Active;    // RES_STATE exactly "T"
  std::vector<MissingUser> Inactive;  // every other state
};

// Told the number of users once, then once per user examined.
struct MissingUsersProgress {
  std::function<void(int total)> Start;
  std::function<void()> Step;
};

// Reads the users (a failure raises the access layer's error).
MissingUsers FindMissingUsers(Database& db, const Tree& tree,
                              const MissingUsersProgress& progress = {});

}  // namespace orgtree
