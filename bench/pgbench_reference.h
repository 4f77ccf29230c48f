#pragma once
// The reference a score write is measured against: PostgreSQL's own
// one-statement upsert of a (player, score) table with an index on the
// score, driven by pgbench with the same number of clients, on the same
// server, disk and data (the seeded players' scores copied over, the writers
// as many as the HTTP run has accounts, scores from the same long tail).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "treestore/sql.h"
#include "treestore/tree_store.h"

namespace bench {

inline constexpr const char* PGBENCH = "/usr/lib/postgresql/15/bin/pgbench";

// Makes bench_score beside the tree (in the same schema) from the song's
// scores, plus `writers` players "w<i>" that pgbench writes as.
inline void makeReferenceTable(treestore::Store& store, const std::string& song, int writers) {
    store.withConnection([&](treestore::Connection& c) {
        c.run("DROP TABLE IF EXISTS bench_score", {});
        c.run("CREATE TABLE bench_score (player TEXT COLLATE \"C\" PRIMARY KEY, score INTEGER NOT NULL)", {});
        c.run("INSERT INTO bench_score SELECT pkey, num FROM tree_node WHERE gparent = '' AND key = ?",
              {song});
        c.run("INSERT INTO bench_score SELECT 'w' || i, 0 FROM generate_series(0, ?) AS i",
              {static_cast<std::int64_t>(writers - 1)});
        c.run("CREATE INDEX bench_score_by_score ON bench_score (score, player)", {});
        c.run("VACUUM ANALYZE bench_score", {});
        c.run("CHECKPOINT", {});
    });
}

struct PgbenchRun {
    double perSecond = 0;
    long failed = 0;
    bool ok = false;
};

// pgbench with `clients` connections for `seconds`, each transaction one
// upsert of a writer's score; the URL may carry the schema as search_path.
inline PgbenchRun runPgbench(const std::string& url, int clients, double seconds, int writers,
                             const std::filesystem::path& scratch) {
    const auto script = scratch / "upsert.sql";
    {
        std::ofstream out(script);
        out << "\\set i random(0, " << writers - 1 << ")\n"
            << "\\set s random_exponential(0, 200000, 222.2)\n"
            << "INSERT INTO bench_score (player, score) VALUES ('w' || :i, :s)"
               " ON CONFLICT (player) DO UPDATE SET score = excluded.score;\n";
    }
    const int threads = clients < 8 ? clients : 8;
    const std::string cmd = std::string(PGBENCH) + " -n -M prepared -c " + std::to_string(clients) + " -j " +
                            std::to_string(threads) + " -T " + std::to_string(static_cast<int>(seconds)) +
                            " -f " + script.string() + " '" + url + "' 2>&1";
    PgbenchRun run;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return run;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        double tps = 0;
        long failed = 0;
        if (std::sscanf(line, "tps = %lf", &tps) == 1) {
            run.perSecond = tps;
            run.ok = true;
        } else if (std::sscanf(line, "number of failed transactions: %ld", &failed) == 1) {
            run.failed = failed;
        }
    }
    if (pclose(p) != 0) run.ok = false;
    return run;
}

}  // namespace bench
