#!/usr/bin/env bash
# The leaderboard past one machine, on one machine: a small cluster on
# 127.0.0.1 for the failover test, the cluster benchmark and trying things.
#
#   scripts/cluster.sh start [DIR]   starts (or completes) a cluster in DIR (a
#       new temporary folder by default) and prints shell lines that export
#       SHELFCATS_TEST_CLUSTER (the folder) and the URLs and ports below
#   scripts/cluster.sh status DIR     what runs, and each node's role
#   scripts/cluster.sh kill-primary DIR   kill -9 the leader node (its
#       Patroni and its PostgreSQL, as a machine that is lost); `start DIR`
#       brings it back as a replica
#   scripts/cluster.sh stop DIR       stops everything and removes DIR
#
# What runs, each on its own port from SHELFCATS_CLUSTER_PORT (22510):
#   +0..+2   etcd members (clients; peers on +3..+5): the leader election
#   +10..+12 PostgreSQL 15 nodes under Patroni (REST API on +20..+22): one
#            primary and two streaming replicas, synchronous replication,
#            so an acknowledged commit is on two nodes; WAL archived to
#            DIR/archive (backups: scripts/backup.sh)
#   +30      HAProxy write port: the leader only (Patroni's /primary check)
#   +31      HAProxy read port: the replicas (/replica), round robin
#   +32      HAProxy statistics page
#   +40, +41 two shelfcats-server instances (build/bin/shelfcats-server, or
#            SHELFCATS_SERVER), writes through +30, reads through +31
#
# Everything listens on 127.0.0.1 only, runs as an ordinary user ("postgres"
# when started as root) and lives in DIR; connections between the parts are
# trusted, which is fine for a cluster that lives for a test run and is not
# how a real deployment authenticates.
set -euo pipefail

cmd=${1:-}
BASE=${SHELFCATS_CLUSTER_PORT:-22510}
PG_BIN=/usr/lib/postgresql/15/bin
HERE=$(cd "$(dirname "$0")" && pwd)
NODES=(0 1 2)

etcd_client() { echo $((BASE + $1)); }
etcd_peer() { echo $((BASE + 3 + $1)); }
pg_port() { echo $((BASE + 10 + $1)); }
rest_port() { echo $((BASE + 20 + $1)); }
WRITE_PORT=$((BASE + 30))
READ_PORT=$((BASE + 31))
STATS_PORT=$((BASE + 32))
server_port() { echo $((BASE + 40 + $1)); }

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

alive() { [ -f "$1" ] && kill -0 "$(cat "$1")" 2>/dev/null; }

# Starts a program in the background as the owner, its pid in PIDFILE.
launch() {
  local pidfile=$1 log=$2
  shift 2
  if [ "$(id -u)" -eq 0 ]; then
    # setpriv execs the program itself (runuser would stay as its parent),
    # so the pid is the program's and kill -9 reaches it.
    setsid setpriv --reuid="$OWNER" --regid="$OWNER" --init-groups "$@" >>"$log" 2>&1 </dev/null &
  else
    setsid "$@" >>"$log" 2>&1 </dev/null &
  fi
  echo $! >"$pidfile"
}

# Waits up to SECONDS for a command to succeed.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.2
  done
}

role_of() { curl -s -o /dev/null -w '%{http_code}' --max-time 1 "http://127.0.0.1:$(rest_port "$1")/$2"; }
leader() {
  for n in "${NODES[@]}"; do
    [ "$(role_of "$n" primary)" = 200 ] && { echo "$n"; return 0; }
  done
  return 1
}
replicas_streaming() {
  local count=0
  for n in "${NODES[@]}"; do
    [ "$(role_of "$n" 'replica?lag=16MB')" = 200 ] && count=$((count + 1))
  done
  [ "$count" -ge "${1:-2}" ]
}
sync_standby() { curl -s --max-time 1 "http://127.0.0.1:$(rest_port "$1")/sync" -o /dev/null -w '%{http_code}' | grep -q 200; }
any_sync() {
  for n in "${NODES[@]}"; do sync_standby "$n" && return 0; done
  return 1
}

write_etcd() {
  local n=$1 dir=$2 cluster=""
  for m in "${NODES[@]}"; do
    cluster+="${cluster:+,}e$m=http://127.0.0.1:$(etcd_peer "$m")"
  done
  mkdir -p "$dir/etcd$n"
  # Election timings for a loaded machine: a member missing a few heartbeats
  # is not voted out at once.
  cat >"$dir/etcd$n.args" <<EOF
--name e$n --data-dir $dir/etcd$n/data
--listen-client-urls http://127.0.0.1:$(etcd_client "$n") --advertise-client-urls http://127.0.0.1:$(etcd_client "$n")
--listen-peer-urls http://127.0.0.1:$(etcd_peer "$n") --initial-advertise-peer-urls http://127.0.0.1:$(etcd_peer "$n")
--initial-cluster $cluster --initial-cluster-state new --initial-cluster-token shelfcats-$BASE
--heartbeat-interval 200 --election-timeout 2000
EOF
}

write_patroni() {
  local n=$1 dir=$2 hosts=""
  for m in "${NODES[@]}"; do
    hosts+="${hosts:+,}127.0.0.1:$(etcd_client "$m")"
  done
  mkdir -p "$dir/pg$n"
  # ttl 8 s with a loop of 1 s: a lost leader is replaced within about ten
  # seconds. synchronous_mode: a commit is acknowledged once a replica has
  # it, and only that replica may take over, so no acknowledged write is
  # lost with the leader.
  cat >"$dir/pg$n/patroni.yml" <<EOF
scope: shelfcats
namespace: /shelfcats-$BASE/
name: pg$n
restapi:
  listen: 127.0.0.1:$(rest_port "$n")
  connect_address: 127.0.0.1:$(rest_port "$n")
etcd3:
  hosts: $hosts
bootstrap:
  dcs:
    ttl: 8
    loop_wait: 1
    retry_timeout: 3
    maximum_lag_on_failover: 1048576
    synchronous_mode: true
    postgresql:
      use_pg_rewind: true
      use_slots: true
      parameters:
        wal_level: replica
        hot_standby: "on"
        wal_log_hints: "on"
        max_wal_senders: 10
        max_replication_slots: 10
        max_connections: 300
        shared_buffers: 256MB
        max_wal_size: 2GB
        synchronous_commit: "on"
        archive_mode: "on"
        archive_command: "$dir/archive.sh %p %f"
        archive_timeout: 60
  initdb:
    - encoding: UTF8
    - locale: C.UTF-8
    - data-checksums
  pg_hba:
    - local all all trust
    - host all all 127.0.0.1/32 trust
    - host replication all 127.0.0.1/32 trust
postgresql:
  listen: 127.0.0.1:$(pg_port "$n")
  connect_address: 127.0.0.1:$(pg_port "$n")
  data_dir: $dir/pg$n/data
  bin_dir: $PG_BIN
  pgpass: $dir/pg$n/pgpass
  authentication:
    superuser:
      username: shelfcats
      password: shelfcats-local
    replication:
      username: replicator
      password: shelfcats-local
  parameters:
    unix_socket_directories: $dir/pg$n
tags:
  nofailover: false
  noloadbalance: false
  clonefrom: false
  nosync: false
watchdog:
  mode: "off"
EOF
  chmod 600 "$dir/pg$n/patroni.yml"
}

write_archive_script() {
  local dir=$1
  mkdir -p "$dir/archive"
  # The same segment may be offered again after a failover: an identical
  # copy is fine, a different one is never overwritten.
  cat >"$dir/archive.sh" <<EOF
#!/bin/sh
set -e
if [ -f "$dir/archive/\$2" ]; then cmp -s "\$1" "$dir/archive/\$2"; exit \$?; fi
cp "\$1" "$dir/archive/\$2.part"
mv "$dir/archive/\$2.part" "$dir/archive/\$2"
EOF
  chmod 755 "$dir/archive.sh"
}

write_haproxy() {
  local dir=$1
  {
    cat <<EOF
global
  maxconn 4000
defaults
  mode tcp
  timeout connect 2s
  timeout client 30m
  timeout server 30m
  timeout check 1s
listen write
  bind 127.0.0.1:$WRITE_PORT
  option httpchk GET /primary
  http-check expect status 200
  default-server inter 500ms fall 2 rise 1 on-marked-down shutdown-sessions
EOF
    for n in "${NODES[@]}"; do
      echo "  server pg$n 127.0.0.1:$(pg_port "$n") check port $(rest_port "$n")"
    done
    cat <<EOF
listen read
  bind 127.0.0.1:$READ_PORT
  balance roundrobin
  option httpchk GET /replica?lag=16MB
  http-check expect status 200
  default-server inter 500ms fall 2 rise 1 on-marked-down shutdown-sessions
EOF
    for n in "${NODES[@]}"; do
      echo "  server pg$n 127.0.0.1:$(pg_port "$n") check port $(rest_port "$n")"
    done
    cat <<EOF
listen stats
  mode http
  bind 127.0.0.1:$STATS_PORT
  stats enable
  stats uri /
EOF
  } >"$dir/haproxy.cfg"
}

print_env() {
  local dir=$1
  cat <<EOF
export SHELFCATS_TEST_CLUSTER='$dir'
export SHELFCATS_CLUSTER_WRITE_URL='postgresql://shelfcats@127.0.0.1:$WRITE_PORT/shelfcats?connect_timeout=2'
export SHELFCATS_CLUSTER_READ_URL='postgresql://shelfcats@127.0.0.1:$READ_PORT/shelfcats?connect_timeout=2'
export SHELFCATS_CLUSTER_SERVERS='$(server_port 0) $(server_port 1)'
EOF
}

start() {
  local dir=${1:-}
  local t0=$SECONDS
  pick_owner
  if [ -z "$dir" ]; then
    dir=$(mktemp -d /tmp/shelfcats-cluster.XXXXXX)
  fi
  mkdir -p "$dir"
  chmod 755 "$dir"
  for tool in etcd patroni haproxy curl; do
    command -v "$tool" >/dev/null || { echo "cluster: $tool is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
  done
  if [ ! -f "$dir/haproxy.cfg" ]; then
    write_archive_script "$dir"
    for n in "${NODES[@]}"; do
      write_etcd "$n" "$dir"
      write_patroni "$n" "$dir"
    done
    write_haproxy "$dir"
  fi
  [ "$(id -u)" -eq 0 ] && chown -R "$OWNER" "$dir"

  for n in "${NODES[@]}"; do
    alive "$dir/etcd$n.pid" && continue
    # shellcheck disable=SC2046
    launch "$dir/etcd$n.pid" "$dir/etcd$n/log" etcd $(cat "$dir/etcd$n.args")
  done
  for n in "${NODES[@]}"; do
    wait_for 30 curl -sf --max-time 1 "http://127.0.0.1:$(etcd_client "$n")/health" ||
      { echo "cluster: etcd member $n did not come up (see $dir/etcd$n/log)" >&2; exit 1; }
  done
  if ! alive "$dir/haproxy.pid"; then
    launch "$dir/haproxy.pid" "$dir/haproxy.log" haproxy -W -db -f "$dir/haproxy.cfg"
  fi

  # The first node bootstraps when no leader exists; the others clone it.
  local fresh=1
  [ -d "$dir/pg0/data" ] && fresh=0
  for n in "${NODES[@]}"; do
    alive "$dir/pg$n/patroni.pid" && continue
    launch "$dir/pg$n/patroni.pid" "$dir/pg$n/patroni.log" patroni "$dir/pg$n/patroni.yml"
    if [ "$fresh" = 1 ] && [ "$n" = 0 ]; then
      wait_for 60 leader || { echo "cluster: no leader was elected (see $dir/pg0/patroni.log)" >&2; exit 1; }
    fi
  done
  wait_for 60 leader || { echo "cluster: no leader (see $dir/pg*/patroni.log)" >&2; exit 1; }
  wait_for 60 replicas_streaming 2 ||
    { echo "cluster: the replicas do not stream (see $dir/pg*/patroni.log)" >&2; exit 1; }
  wait_for 30 any_sync || { echo "cluster: no synchronous replica" >&2; exit 1; }
  wait_for 20 "$PG_BIN/pg_isready" -q -h 127.0.0.1 -p "$WRITE_PORT" ||
    { echo "cluster: the write port $WRITE_PORT does not answer" >&2; exit 1; }
  if [ "$fresh" = 1 ]; then
    "$PG_BIN/psql" -q -h 127.0.0.1 -p "$WRITE_PORT" -U shelfcats -d postgres -c "CREATE DATABASE shelfcats" >/dev/null
  fi
  wait_for 20 "$PG_BIN/pg_isready" -q -h 127.0.0.1 -p "$READ_PORT" ||
    { echo "cluster: the read port $READ_PORT does not answer" >&2; exit 1; }

  local server=${SHELFCATS_SERVER:-$HERE/../build/bin/shelfcats-server}
  if [ -x "$server" ]; then
    # Reads go to the replicas where the server knows how.
    local reads=() probe=/v1/health
    if "$server" --help 2>/dev/null | grep -q -- --postgres-read; then
      reads=(--postgres-read "postgresql://shelfcats@127.0.0.1:$READ_PORT/shelfcats?connect_timeout=2")
      probe=/v1/ready
    fi
    for i in 0 1; do
      alive "$dir/server$i.pid" && continue
      launch "$dir/server$i.pid" "$dir/server$i.log" "$server" --host 127.0.0.1 --port "$(server_port "$i")" \
        --postgres "postgresql://shelfcats@127.0.0.1:$WRITE_PORT/shelfcats?connect_timeout=2" "${reads[@]}" \
        --no-rate-limits
    done
    for i in 0 1; do
      wait_for 30 curl -sf --max-time 1 "http://127.0.0.1:$(server_port "$i")$probe" ||
        { echo "cluster: shelfcats-server $i is not ready (see $dir/server$i.log)" >&2; exit 1; }
    done
  else
    echo "cluster: no $server: started without shelfcats-server (build it first)" >&2
  fi
  print_env "$dir" | tee "$dir/cluster.env"
  echo "cluster: up in $((SECONDS - t0)) s in $dir" >&2
}

status() {
  local dir=${1:?usage: cluster.sh status DIR}
  for f in "$dir"/etcd?.pid "$dir"/pg?/patroni.pid "$dir"/haproxy.pid "$dir"/server?.pid; do
    [ -f "$f" ] || continue
    local name=${f#"$dir"/}
    if alive "$f"; then echo "running  ${name%.pid} (pid $(cat "$f"))"; else echo "stopped  ${name%.pid}"; fi
  done
  for n in "${NODES[@]}"; do
    local role=down
    if [ "$(role_of "$n" primary)" = 200 ]; then
      role=primary
    elif sync_standby "$n"; then
      role="replica (synchronous)"
    elif [ "$(role_of "$n" replica)" = 200 ]; then
      role=replica
    fi
    echo "node pg$n on $(pg_port "$n"): $role"
  done
  echo "write port $WRITE_PORT, read port $READ_PORT, statistics http://127.0.0.1:$STATS_PORT/"
}

kill_primary() {
  local dir=${1:?usage: cluster.sh kill-primary DIR}
  local n
  n=$(leader) || { echo "cluster: no primary to kill" >&2; exit 1; }
  local postmaster=""
  [ -f "$dir/pg$n/data/postmaster.pid" ] && postmaster=$(head -1 "$dir/pg$n/data/postmaster.pid")
  kill -9 "$(cat "$dir/pg$n/patroni.pid")" 2>/dev/null || true
  [ -n "$postmaster" ] && kill -9 "$postmaster" 2>/dev/null || true
  echo "cluster: killed pg$n (Patroni and PostgreSQL, kill -9)"
}

stop() {
  local dir=${1:?usage: cluster.sh stop DIR}
  [ -d "$dir" ] || exit 0
  pick_owner
  local f
  for f in "$dir"/server?.pid "$dir"/pg?/patroni.pid "$dir"/haproxy.pid "$dir"/etcd?.pid; do
    [ -f "$f" ] || continue
    alive "$f" && kill -TERM "$(cat "$f")" 2>/dev/null || true
    # Patroni stops its PostgreSQL first; give everything a moment.
    for _ in $(seq 100); do alive "$f" || break; sleep 0.1; done
    alive "$f" && kill -9 "$(cat "$f")" 2>/dev/null || true
  done
  # A PostgreSQL whose Patroni was killed is left to stop here.
  for n in "${NODES[@]}"; do
    if [ -f "$dir/pg$n/data/postmaster.pid" ]; then
      as_owner "$PG_BIN/pg_ctl" -D "$dir/pg$n/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
  done
  rm -rf "$dir"
}

case "$cmd" in
  start) start "${2:-}" ;;
  status) status "${2:-}" ;;
  kill-primary) kill_primary "${2:-}" ;;
  stop) stop "${2:-}" ;;
  *)
    echo "usage: $0 start [DIR] | status DIR | kill-primary DIR | stop DIR" >&2
    exit 2
    ;;
esac
