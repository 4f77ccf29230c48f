#pragma once
// A scalar set under a child of the root (a player's score or name) as one
// statement on PostgreSQL: see single_write.cpp. Used by the tree store only.

#include "treestore/sql.h"

namespace treestore::detail {

// The row of the node as tree_store.cpp lays it out, and the count rows a
// number there moves (empty texts when the node is not a number).
struct SingleWrite {
    std::string parent;
    std::string key;
    std::string gparent;  // the parent's parent path: "", the root
    std::string pkey;     // the parent's own key (the player id)
    std::int64_t cls = 0;
    Field num;
    Field tkey;
    Field txt;
    bool parentIsChildOfRoot = true;  // the parent map may be made here too
    std::string bucketKey;            // "<key>#<shard>"
    std::string totalKey;             // "<key>$<shard>"
    double bucketWidth = 0;
};

enum class SingleWriteOutcome {
    Written,           // the row and its counts are in, committed
    LostRace,          // another writer changed the row first; nothing was changed: run it again
    NeedsTransaction,  // the parent is not a map or the node is one: nothing was changed
};

SingleWriteOutcome writeInOneStatement(Connection& c, const SingleWrite& w);
// Its statement, for connections to prepare when they open.
const char* singleWriteSql();

}  // namespace treestore::detail
