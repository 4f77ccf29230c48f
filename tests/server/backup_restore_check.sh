#!/usr/bin/env bash
# A backup restores to a point in time: players' bests written before the
# moment are there, those written after it are not, and ranks agree with
# the restored scores. A PostgreSQL with a WAL archive, a server on it, a
# base backup, bests before and after the moment, then a restore into a new
# server, read through shelfcats-server again.
#
#   backup_restore_check.sh SERVER_BINARY [PORT_BASE]   (ports BASE..BASE+3)
set -euo pipefail
server_bin=${1:?usage: backup_restore_check.sh SERVER_BINARY [PORT_BASE]}
base=${2:-22590}
here=$(cd "$(dirname "$0")/../.." && pwd)
PG_BIN=/usr/lib/postgresql/15/bin
work=$(mktemp -d /tmp/shelfcats-restore.XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  "$here/scripts/backup.sh" stop "$work/restored" >/dev/null 2>&1 || true
  "$here/scripts/postgres.sh" stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/archive"
chmod 777 "$work/archive"
eval "$(SHELFCATS_PG_ARCHIVE="$work/archive" "$here/scripts/postgres.sh" start "$work/pg" "$base")"

serve() {  # URL PORT
  "$server_bin" --postgres "$1" --port "$2" --no-rate-limits >>"$work/server-$2.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    curl -sf --max-time 1 "http://127.0.0.1:$2/v1/health" >/dev/null && return 0
    sleep 0.1
  done
  cat "$work/server-$2.log" >&2
  fail "shelfcats-server on $2 did not start"
}
signin() { curl -sf -X POST "http://127.0.0.1:$1/v1/signin" -d '{}'; }
field() { sed -E "s/.*\"$1\":\"?([^\",}]*)\"?.*/\1/"; }
best() {  # PORT PLAYER TOKEN SCORE
  local status
  status=$(curl -s -o /dev/null -w '%{http_code}' -X PUT "http://127.0.0.1:$1/v1/db/$2/s_happy_family" \
    -H "Authorization: Bearer $3" -d "$4")
  [ "$status" = 200 ] || fail "writing $4 for $2 answered $status"
}
sql() { "$PG_BIN/psql" -h 127.0.0.1 -p "$1" -U shelfcats -d shelfcats -tAc "$2"; }

serve "$SHELFCATS_TEST_POSTGRES" $((base + 1))
a=$(signin $((base + 1)))
b=$(signin $((base + 1)))
pa=$(echo "$a" | field playerId) ta=$(echo "$a" | field token)
pb=$(echo "$b" | field playerId) tb=$(echo "$b" | field token)
best $((base + 1)) "$pa" "$ta" 100

"$here/scripts/backup.sh" base "$work/base" 127.0.0.1 "$base" >/dev/null

# After the base backup, before the moment: only the archive has these.
best $((base + 1)) "$pa" "$ta" 150
best $((base + 1)) "$pb" "$tb" 70
moment=$(sql "$base" "SELECT clock_timestamp()")
sleep 1.1
best $((base + 1)) "$pa" "$ta" 999
best $((base + 1)) "$pb" "$tb" 80
# The segment with the later writes goes to the archive now, so recovery
# sees a commit after the moment and stops there.
sql "$base" "SELECT pg_switch_wal()" >/dev/null
sleep 1

"$here/scripts/backup.sh" restore "$work/base" "$work/archive" "$moment" "$work/restored" $((base + 2)) >/dev/null
serve "postgresql://shelfcats@127.0.0.1:$((base + 2))/shelfcats" $((base + 3))

got_a=$(curl -sf "http://127.0.0.1:$((base + 3))/v1/db/$pa/s_happy_family")
got_b=$(curl -sf "http://127.0.0.1:$((base + 3))/v1/db/$pb/s_happy_family")
[ "$got_a" = 150 ] || fail "player a restored with $got_a, not 150 (the best before $moment)"
[ "$got_b" = 70 ] || fail "player b restored with $got_b, not 70 (the best before $moment)"
rank_a=$(curl -sf "http://127.0.0.1:$((base + 3))/v1/rank?orderBy=s_happy_family&key=$pa")
rank_b=$(curl -sf "http://127.0.0.1:$((base + 3))/v1/rank?orderBy=s_happy_family&key=$pb")
[ "$(echo "$rank_a" | field position)" = 1 ] || fail "player a's restored rank: $rank_a"
[ "$(echo "$rank_b" | field position)" = 2 ] || fail "player b's restored rank: $rank_b"
[ "$(echo "$rank_b" | field of)" = 2 ] || fail "restored ranks count $(echo "$rank_b" | field of) players"
echo "restored to $moment: a=$got_a b=$got_b, ranks 1 and 2 of 2 (later bests 999 and 80 left out)"
