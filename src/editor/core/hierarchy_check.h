#pragma once
// The integrity report of the stored hierarchy: IGROUP, the department and
// user rows it names, and HNESTEDNODES, read without changing anything.
#include <string>
#include <vector>

#include "data/database.h"

namespace orgtree {

struct CheckFinding {
  enum class Level { Error, Warning };
  // What is wrong. The root is the row keyed "###" (else the first row with a
  // key, in key order); a key of one character has no parent key to miss.
  enum class Kind {
    // Errors: the rows do not form one tree under the root.
    NullKey,          // IG_KEY null or empty
    DuplicateKey,     // one key on several rows (other than the root's)
    SecondTopLevel,   // another row keyed like the root, or a one-character key
    OrphanKey,        // the key minus its last character is no row's key
    KeyTooLong,       // longer than kMaxKeyLength
    TooDeep,          // more than kMaxLevel levels below the root
    TooManyChildren,  // more than kMaxChildren child rows
    // Errors: rows that name what is not there.
    MissingUser,        // "R"/"X" row whose IG_RESID is no RES_ID
    MissingDepartment,  // department row whose IG_DESTID is no DEST_ID
    UnknownType,        // an IG_TYPE letter no node kind has
    // Errors: HNESTEDNODES against what a rebuild from the stored tree writes.
    NestingMissing,
    NestingUnexpected,
    // Warnings about users, for places below a department (not inside a
    // virtual group).
    UserInTwoDepartments,
    InactiveUserRow,    // RES_STATE other than "T" on an "R" row
    UserGroupMismatch,  // RES_GROUP is not the department the user stands under
    // Warning: IGROUP holds no row while active users exist (an emptied
    // hierarchy, mostly by accident).
    EmptyHierarchy
  };
  Level Severity = Level::Error;
  Kind What = Kind::NullKey;
  std::string Text;  // one line, Windows-1251, translated
  // The findings the line stands for: more than one on the line that counts
  // the rest of a long list.
  int Count = 1;
};

// Every finding, errors and warnings in the order found; none for a sound
// hierarchy. Each kind reports at most a few dozen findings and then one line
// with the count of the rest. Reads in the open transaction of db, or in one
// of its own. Raises DbError when the tables cannot be read.
std::vector<CheckFinding> CheckHierarchy(Database& db);

// The finding's text after "Грешка" or "Предупреждение" (translated).
std::string FindingLine(const CheckFinding& finding);

}  // namespace orgtree
