// A score write in one round trip and one statement.
//
// Setting a scalar under an existing map is the leaderboard's one hot write:
// a player's new best on a song. As a transaction of its own it costs a
// BEGIN, a delete of the old row, an insert of the new, an upsert of the
// count rows and a COMMIT. Here it is one data-modifying statement, run on
// its own (so PostgreSQL commits it by itself, one WAL flush, one round
// trip):
//
//   old    the row as the statement's snapshot sees it
//   held   the parent map locked FOR KEY SHARE, so a writer removing the
//          player waits for this one (and this one finds no parent after it)
//   made   the parent map, made when a child of the root has none yet
//   upd    the row updated in place, only while it still holds the value
//          `old` saw: a writer that changed it in between makes this update
//          nothing (PostgreSQL re-checks the condition on the newest row)
//   ins    the row inserted when `old` saw none, nothing when another writer
//          inserted it in between
//   cnt    the count rows (tree_store.cpp) the old and the new number move,
//          summed per row and applied in key order, as every writer does
//
// The answer says whether the row was written. When it was not, the
// statement changed nothing (no row moved, so no count moved) and the store
// runs it again or takes the general transaction (a scalar parent in the
// way, a map replaced by a scalar). The SQL is PostgreSQL's; SQLite, in the
// same process, gains nothing from one statement and keeps the transaction.

#include "treestore/single_write.h"

namespace treestore::detail {

namespace {

constexpr const char* SINGLE_WRITE_SQL =
    "WITH old AS ("
    "  SELECT cls, num, txt FROM tree_node WHERE parent = $1 AND key = $2),"
    " held AS ("
    "  SELECT 1 FROM tree_node WHERE parent = $3 AND key = $4 AND cls = 5 FOR KEY SHARE),"
    " made AS ("
    "  INSERT INTO tree_node (parent, key, gparent, pkey, cls)"
    "  SELECT '', $4, NULL, '', 5 WHERE CAST($9 AS BOOLEAN) AND NOT EXISTS (SELECT 1 FROM held)"
    "  ON CONFLICT (parent, key) DO NOTHING RETURNING 1),"
    " ok AS (SELECT 1 WHERE EXISTS (SELECT 1 FROM made) OR EXISTS (SELECT 1 FROM held)),"
    " upd AS ("
    "  UPDATE tree_node t SET cls = CAST($5 AS SMALLINT), num = CAST($6 AS DOUBLE PRECISION),"
    "   tkey = CAST($7 AS TEXT), txt = CAST($8 AS TEXT)"
    "  FROM old WHERE t.parent = $1 AND t.key = $2 AND old.cls <> 5 AND t.cls = old.cls"
    "   AND t.num IS NOT DISTINCT FROM old.num AND t.txt IS NOT DISTINCT FROM old.txt"
    "   AND EXISTS (SELECT 1 FROM ok)"
    "  RETURNING old.cls, old.num),"
    " ins AS ("
    "  INSERT INTO tree_node (parent, key, gparent, pkey, cls, num, tkey, txt)"
    "  SELECT $1, $2, $3, $4, CAST($5 AS SMALLINT), CAST($6 AS DOUBLE PRECISION), CAST($7 AS TEXT),"
    "   CAST($8 AS TEXT)"
    "  WHERE NOT EXISTS (SELECT 1 FROM old) AND EXISTS (SELECT 1 FROM ok)"
    "  ON CONFLICT (parent, key) DO NOTHING RETURNING 1),"
    " moved AS ("
    "  SELECT cls, num, -1 AS d FROM upd"
    "  UNION ALL SELECT CAST($5 AS SMALLINT), CAST($6 AS DOUBLE PRECISION), 1 FROM upd"
    "  UNION ALL SELECT CAST($5 AS SMALLINT), CAST($6 AS DOUBLE PRECISION), 1 FROM ins),"
    " cnt AS ("
    "  INSERT INTO tree_count (gparent, key, num, n)"
    "  SELECT $3, k, b, SUM(d) FROM ("
    "   SELECT CAST($2 AS TEXT) AS k, num AS b, d FROM moved WHERE cls = 3"
    "   UNION ALL SELECT CAST($10 AS TEXT), floor(num / CAST($12 AS DOUBLE PRECISION))"
    "    * CAST($12 AS DOUBLE PRECISION), d FROM moved WHERE cls = 3"
    "   UNION ALL SELECT CAST($11 AS TEXT), 0, d FROM moved WHERE cls = 3) AS x"
    "  GROUP BY k, b HAVING SUM(d) <> 0 ORDER BY k COLLATE \"C\", b"
    "  ON CONFLICT (gparent, key, num) DO UPDATE SET n = tree_count.n + excluded.n RETURNING 1)"
    " SELECT (SELECT COUNT(*) FROM upd) + (SELECT COUNT(*) FROM ins),"
    "  (SELECT COUNT(*) FROM ok), (SELECT cls FROM old)";

}  // namespace

const char* singleWriteSql() { return SINGLE_WRITE_SQL; }

SingleWriteOutcome writeInOneStatement(Connection& c, const SingleWrite& w) {
    const auto rows = c.run(SINGLE_WRITE_SQL, {w.parent, w.key, w.gparent, w.pkey, w.cls, w.num, w.tkey,
                                               w.txt, std::string(w.parentIsChildOfRoot ? "true" : "false"),
                                               w.bucketKey, w.totalKey, w.bucketWidth});
    const Row& r = rows.at(0);
    if (asInt(r[0]) > 0) {
        return SingleWriteOutcome::Written;
    }
    constexpr std::int64_t MAP_CLS = 5;
    if (asInt(r[1]) == 0 || (!isNull(r[2]) && asInt(r[2]) == MAP_CLS)) {
        return SingleWriteOutcome::NeedsTransaction;
    }
    return SingleWriteOutcome::LostRace;
}

}  // namespace treestore::detail
