#!/usr/bin/env bash
# A throw-away PostgreSQL 15 cluster for the tests and the load test.
#
#   scripts/postgres.sh start [DIR] [PORT]  starts one in DIR (a new temporary
#       folder by default) and prints shell lines that export
#       SHELFCATS_TEST_POSTGRES (the URL) and SHELFCATS_PG_DIR
#   scripts/postgres.sh stop DIR            stops it and removes DIR
#
# PostgreSQL refuses to run as root: as root the cluster belongs to the user
# "postgres" (made by Debian's package) or, failing that, to a user
# "shelfcats-pg" made here. It listens on 127.0.0.1 only and trusts local
# connections, which is fine for a cluster that lives for one test run.
# With SHELFCATS_PG_ARCHIVE=DIR it archives its WAL into DIR (for backups
# that restore to a point in time: scripts/backup.sh).
set -euo pipefail

PG_BIN=/usr/lib/postgresql/15/bin
cmd=${1:-}

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$OWNER" -- "$@"
  else
    "$@"
  fi
}

pick_owner() {
  OWNER=$(id -un)
  if [ "$(id -u)" -eq 0 ]; then
    if id postgres >/dev/null 2>&1; then
      OWNER=postgres
    else
      id shelfcats-pg >/dev/null 2>&1 || useradd --system --no-create-home shelfcats-pg
      OWNER=shelfcats-pg
    fi
  fi
}

case "$cmd" in
  start)
    dir=${2:-$(mktemp -d /tmp/shelfcats-pg.XXXXXX)}
    port=${3:-$((20000 + RANDOM % 20000))}
    pick_owner
    mkdir -p "$dir"
    chmod 755 "$dir"
    [ "$(id -u)" -eq 0 ] && chown "$OWNER" "$dir"
    as_owner "$PG_BIN/initdb" -D "$dir/data" -U shelfcats --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    archive=""
    if [ -n "${SHELFCATS_PG_ARCHIVE:-}" ]; then
      mkdir -p "$SHELFCATS_PG_ARCHIVE"
      [ "$(id -u)" -eq 0 ] && chown "$OWNER" "$SHELFCATS_PG_ARCHIVE"
      archive="-c archive_mode=on -c archive_command='test ! -f $SHELFCATS_PG_ARCHIVE/%f && cp %p $SHELFCATS_PG_ARCHIVE/%f'"
    fi
    # Sized for tests and the load test on one machine; fsync stays on.
    as_owner "$PG_BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c max_connections=300 -c shared_buffers=512MB \
          -c synchronous_commit=on -c max_wal_size=4GB -c checkpoint_timeout=15min $archive" >/dev/null ||
      { cat "$dir/server.log" >&2; exit 1; }
    as_owner "$PG_BIN/createdb" -h 127.0.0.1 -p "$port" -U shelfcats shelfcats
    echo "export SHELFCATS_TEST_POSTGRES='postgresql://shelfcats@127.0.0.1:$port/shelfcats'"
    echo "export SHELFCATS_PG_DIR='$dir'"
    ;;
  stop)
    dir=${2:?usage: postgres.sh stop DIR}
    pick_owner
    if [ -d "$dir/data" ]; then
      as_owner "$PG_BIN/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
  *)
    echo "usage: $0 start [DIR] [PORT] | stop DIR" >&2
    exit 2
    ;;
esac
