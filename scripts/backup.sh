#!/usr/bin/env bash
# Backups of the leaderboard's PostgreSQL: a base backup plus the WAL
# archive, restored to any moment after the base backup.
#
#   scripts/backup.sh base BACKUP_DIR HOST PORT [USER]
#       a base backup of the server at HOST:PORT (the cluster's write port,
#       or one node) into BACKUP_DIR, with pg_basebackup; the WAL it needs
#       comes from the archive
#   scripts/backup.sh restore BACKUP_DIR ARCHIVE_DIR "TIME" DATA_DIR PORT
#       a new PostgreSQL in DATA_DIR on 127.0.0.1:PORT, made from the base
#       backup and the archived WAL up to TIME (a timestamp PostgreSQL reads,
#       for example "2026-12-30 14:05:00.123+00"), then opened for writing
#   scripts/backup.sh stop DATA_DIR   stops a restored server
#
# The archive is what the servers' archive_command fills: scripts/cluster.sh
# archives every node into its DIR/archive, scripts/postgres.sh does with
# SHELFCATS_PG_ARCHIVE=DIR. Keep base backups and the archive away from the
# database's disk; take a base backup daily and keep the WAL since the
# oldest one you keep.
#
# As root, the restored server belongs to the user "postgres" (or
# "shelfcats-pg"), as in scripts/postgres.sh.
set -euo pipefail

PG_BIN=/usr/lib/postgresql/15/bin
cmd=${1:-}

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

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$OWNER" -- "$@"
  else
    "$@"
  fi
}

case "$cmd" in
  base)
    backup=${2:?usage: backup.sh base BACKUP_DIR HOST PORT [USER]}
    host=${3:?host}
    port=${4:?port}
    user=${5:-shelfcats}
    pick_owner
    mkdir -p "$(dirname "$backup")"
    # -X none: the WAL comes from the archive (pg_basebackup waits until the
    # segment that ends the backup is archived), so the backup is small and
    # the archive is the one place WAL is kept.
    "$PG_BIN/pg_basebackup" -h "$host" -p "$port" -U "$user" -D "$backup" -Fp -X none -c fast --no-password
    echo "backup: base backup in $backup"
    ;;
  restore)
    backup=${2:?usage: backup.sh restore BACKUP_DIR ARCHIVE_DIR TIME DATA_DIR PORT}
    archive=${3:?archive}
    target=${4:?time}
    data=${5:?data dir}
    port=${6:?port}
    pick_owner
    [ -e "$data" ] && { echo "backup: $data exists; restore into a new folder" >&2; exit 1; }
    mkdir -p "$data"
    cp -a "$backup/." "$data/"
    # A backup taken from a replica or a node under Patroni carries their
    # settings: this server is on its own, not a standby, and archives nothing.
    rm -f "$data/standby.signal" "$data/postmaster.pid" "$data/recovery.signal"
    cat >>"$data/postgresql.auto.conf" <<EOF
restore_command = 'cp "$archive/%f" "%p"'
recovery_target_time = '$target'
recovery_target_timeline = 'latest'
recovery_target_action = 'promote'
EOF
    touch "$data/recovery.signal"
    chmod 700 "$data"
    [ "$(id -u)" -eq 0 ] && chown -R "$OWNER" "$data"
    # Recovery needs at least the primary's settings of these; the backup's
    # control file says what they were.
    control=$(as_owner "$PG_BIN/pg_controldata" "$data")
    setting() { echo "$control" | sed -n "s/^$1 setting: *//p"; }
    limits="-c max_connections=$(setting max_connections) -c max_worker_processes=$(setting max_worker_processes)"
    limits+=" -c max_wal_senders=$(setting max_wal_senders) -c max_prepared_transactions=$(setting max_prepared_xacts)"
    limits+=" -c max_locks_per_transaction=$(setting max_locks_per_xact)"
    as_owner "$PG_BIN/pg_ctl" -D "$data" -l "$data/restore.log" -w -t 120 start \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $data -c archive_mode=off -c synchronous_standby_names= \
          -c hot_standby=on -c primary_conninfo= -c primary_slot_name= $limits" >/dev/null ||
      { tail -20 "$data/restore.log" >&2; exit 1; }
    # Open once recovery has reached the moment and promoted.
    for _ in $(seq 600); do
      state=$("$PG_BIN/psql" -h 127.0.0.1 -p "$port" -U shelfcats -d postgres -tAc "SELECT pg_is_in_recovery()" 2>/dev/null || true)
      [ "$state" = f ] && { echo "backup: restored to $target on 127.0.0.1:$port"; exit 0; }
      sleep 0.2
    done
    echo "backup: recovery did not finish (see $data/restore.log)" >&2
    tail -20 "$data/restore.log" >&2
    exit 1
    ;;
  stop)
    data=${2:?usage: backup.sh stop DATA_DIR}
    pick_owner
    [ -f "$data/postmaster.pid" ] && as_owner "$PG_BIN/pg_ctl" -D "$data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$data"
    ;;
  *)
    echo "usage: $0 base BACKUP_DIR HOST PORT [USER] | restore BACKUP_DIR ARCHIVE_DIR TIME DATA_DIR PORT | stop DATA_DIR" >&2
    exit 2
    ;;
esac
