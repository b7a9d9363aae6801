#!/usr/bin/env bash
# A PostgreSQL 15 of its own for the server's tests and load runs: made in a temporary folder,
# run as an unprivileged user (nobody, when this runs as root), reachable only through a unix
# socket in that folder (no TCP port, so trust authentication reaches no one else), and stopped
# and removed when the command ends, whatever way it ends.
#
# Usage: tools/dev/postgres.sh [--or-without] [COMMAND ARGS...]
#   Runs COMMAND with QT_TEST_POSTGRES set to the database's URL and returns its status. Without
#   a command, prints the URL and serves until interrupted.
#   --or-without: when PostgreSQL cannot be started here, says why and runs COMMAND without it
#   (the tests that need it are then skipped, saying so).
# QT_POSTGRES_BIN: the folder of initdb and pg_ctl (default /usr/lib/postgresql/15/bin).
# With QT_TEST_POSTGRES set already (a database of one's own), runs COMMAND on that one.
set -euo pipefail
bin="${QT_POSTGRES_BIN:-/usr/lib/postgresql/15/bin}"
optional=0
if [[ "${1:-}" == --or-without ]]; then
  optional=1
  shift
fi
command=("$@")
if [[ -n "${QT_TEST_POSTGRES:-}" ]] && ((${#command[@]})); then
  exec "${command[@]}"
fi
dir=""
as_owner=()
sleeper=""

cleanup() {
  if [[ -n "$sleeper" ]]; then
    kill "$sleeper" 2>/dev/null || true
    sleeper=""
  fi
  if [[ -n "$dir" ]]; then
    if [[ -f "$dir/data/postmaster.pid" ]]; then
      "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    dir=""
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

cannot_start() {
  echo "postgres.sh: cannot start PostgreSQL: $1" >&2
  local log
  for log in "$dir/setup.log" "$dir/data/server.log"; do
    if [[ -n "$dir" && -f "$log" ]]; then
      sed 's/^/  /' "$log" >&2
    fi
  done
  cleanup
  if ((optional)) && ((${#command[@]})); then
    echo "postgres.sh: running without it; the tests on PostgreSQL are skipped" >&2
    set +e
    "${command[@]}"
    exit $?
  fi
  exit 1
}

[[ -x "$bin/initdb" && -x "$bin/pg_ctl" ]] || cannot_start "no initdb and pg_ctl in $bin (Debian: postgresql-15)"

dir="$(mktemp -d /tmp/qt-postgres.XXXXXX)"
chmod 0700 "$dir"
if [[ "$(id -u)" == 0 ]]; then
  # PostgreSQL refuses to run as root.
  owner_uid="$(id -u nobody 2>/dev/null)" || cannot_start "no user 'nobody' to run it as"
  owner_gid="$(id -g nobody)"
  chown "$owner_uid:$owner_gid" "$dir"
  as_owner=(setpriv --reuid="$owner_uid" --regid="$owner_gid" --clear-groups)
fi
# The port only names the socket in the private folder: nothing listens on TCP.
port=$((20000 + RANDOM % 40000))
user=quarterturn
"${as_owner[@]}" "$bin/initdb" -D "$dir/data" -U "$user" -A trust -E UTF8 --no-locale --no-sync \
  >"$dir/setup.log" 2>&1 || cannot_start "initdb failed"
cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$dir'
port = $port
max_connections = 300
# Small, so that many test runs on one machine fit: no parallel workers (whose segments a
# container's small /dev/shm may not hold). Durability stays the default: the load figures are
# of synced commits.
shared_buffers = 32MB
max_parallel_workers_per_gather = 0
CONF
"${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/data/server.log" -w -t 60 start \
  >>"$dir/setup.log" 2>&1 ||
  cannot_start "pg_ctl start failed"
"$bin/createdb" -h "$dir" -p "$port" -U "$user" quarterturn >>"$dir/setup.log" 2>&1 ||
  cannot_start "createdb failed"

export QT_TEST_POSTGRES="postgresql:///quarterturn?host=$dir&port=$port&user=$user"
if ((${#command[@]} == 0)); then
  echo "QT_TEST_POSTGRES=$QT_TEST_POSTGRES"
  echo "postgres.sh: serving until interrupted (Ctrl-C)" >&2
  while true; do
    sleep 3600 &
    sleeper=$!
    wait "$sleeper"
  done
fi
set +e
"${command[@]}"
status=$?
set -e
exit "$status"
