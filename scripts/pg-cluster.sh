#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the server tests.
#
#   pg-cluster.sh start DIR   initdb and pg_ctl start in DIR (made afresh); prints the server URI
#   pg-cluster.sh stop DIR    stops it and removes DIR
#
# The server listens on a Unix socket in DIR only, never on a TCP port, so runs beside each other
# and a real server of the machine never meet. initdb refuses root, so as root the cluster runs
# as the postgres user that Debian's package creates; DIR is then owned by that user and open to
# reading and searching, so that root's tests reach the socket. Logins are trusted: only users of
# this machine who can reach DIR get to the socket at all.
set -euo pipefail

cmd=${1:-}
dir=${2:-}
if [ -z "$cmd" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|stop DIR" >&2
  exit 2
fi

bindir=""
for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
  if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then bindir=$d; break; fi
done
if [ -z "$bindir" ] && command -v initdb >/dev/null 2>&1; then bindir=$(dirname "$(command -v initdb)"); fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

stop_cluster() {
  if [ -n "$bindir" ] && [ -f "$dir/data/postmaster.pid" ]; then
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

case "$cmd" in
  start)
    if [ -z "$bindir" ]; then
      echo "pg-cluster: PostgreSQL is not installed (initdb, pg_ctl); scripts/install-deps.sh installs it" >&2
      exit 1
    fi
    if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
      echo "pg-cluster: there is no postgres user to run the cluster as (initdb refuses root)" >&2
      exit 1
    fi
    # A cluster that a killed run left behind goes first.
    stop_cluster
    mkdir -p "$dir"
    chmod 755 "$dir"
    if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$dir"; fi
    as_owner "$bindir/initdb" -D "$dir/data" -E UTF8 --locale=C --auth=trust -U postgres >"$dir/initdb.log" 2>&1 || {
      cat "$dir/initdb.log" >&2
      exit 1
    }
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c fsync=off" start >/dev/null || {
      cat "$dir/server.log" >&2
      exit 1
    }
    echo "postgresql:///postgres?host=$dir&user=postgres"
    ;;
  stop)
    stop_cluster
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
