#!/bin/bash
# The set-up script's decisions, with stand-ins for dpkg-query, apt-get, sudo and id on a PATH
# that holds nothing else: what is missing, root or sudo, no sudo, no apt-get, a failed install.
# Usage: setup_test.sh PATH_TO_SETUP
set -u
setup=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# The stand-ins: dpkg-query knows the packages listed in $scratch/installed; apt-get and sudo log
# their arguments; apt-get install fails when $scratch/fail exists; id prints $FAKE_UID.
make_stubs() {  # make_stubs DIR with_apt with_sudo
  mkdir -p "$1"
  cat >"$1/dpkg-query" <<STUB
#!/bin/bash
pkg="\${@: -1}"
while read -r p; do [ "\$p" = "\$pkg" ] && { printf 'ii '; exit 0; }; done <"$scratch/installed"
exit 1
STUB
  cat >"$1/id" <<'STUB'
#!/bin/bash
echo "$FAKE_UID"
STUB
  if [ "$2" = yes ]; then
    cat >"$1/apt-get" <<STUB
#!/bin/bash
echo "apt-get \$* [DEBIAN_FRONTEND=\${DEBIAN_FRONTEND:-}]" >>"$scratch/log"
[ "\$1" = install ] && [ -e "$scratch/fail" ] && exit 100
exit 0
STUB
  fi
  if [ "$3" = yes ]; then
    cat >"$1/sudo" <<STUB
#!/bin/bash
echo "sudo \$1 \$2" >>"$scratch/log"
exec "\$@"
STUB
    cp /usr/bin/env "$1/env"
  fi
  chmod +x "$1"/*
}

# check NAME EXPECTED_STATUS LOG_PATTERN ERR_PATTERN: runs the last set-up and compares.
check() {
  local name=$1 want=$2 log_pattern=$3 err_pattern=$4
  local log=""
  [ -e "$scratch/log" ] && log=$(cat "$scratch/log")
  if [ "$status" != "$want" ] || ! [[ "$log" =~ $log_pattern ]] || ! [[ "$err" =~ $err_pattern ]]; then
    echo "FAILED: $name: status $status (want $want)"
    echo "  log: $log"
    echo "  stderr: $err"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
  rm -f "$scratch/log" "$scratch/fail"
}

run_setup() {  # run_setup STUB_DIR UID
  err=$(PATH="$1" FAKE_UID="$2" /bin/bash "$setup" build 2>&1 >/dev/null)
  status=$?
}

all=$(/bin/bash "$setup" --list build)
grep -qx pkgconf <<<"$all" && grep -qx libcli11-dev <<<"$all" || { echo "unexpected list: $all"; exit 1; }
make_stubs "$scratch/full" yes yes
make_stubs "$scratch/nosudo" yes no
make_stubs "$scratch/noapt" no yes

printf '%s\n' $all >"$scratch/installed"
run_setup "$scratch/full" 1000
check "nothing missing: silent, nothing run" 0 '^$' '^$'

printf '%s\n' $all | grep -v -e libcli11-dev -e pkgconf >"$scratch/installed"
run_setup "$scratch/full" 0
check "root installs exactly what is missing" 0 \
  '^apt-get update -q \[DEBIAN_FRONTEND=noninteractive\].apt-get install -y -q pkgconf libcli11-dev \[' ''
run_setup "$scratch/full" 1000
check "not root: through sudo, keeping the variable" 0 \
  '^sudo env DEBIAN_FRONTEND=noninteractive.*apt-get install -y -q pkgconf libcli11-dev \[DEBIAN_FRONTEND=noninteractive\]' ''
run_setup "$scratch/nosudo" 1000
check "not root, no sudo: names the packages, carries on" 0 '^$' \
  'libcli11-dev.*apt-get install pkgconf libcli11-dev'
run_setup "$scratch/noapt" 0
check "no apt-get: names the packages and what they give, carries on" 0 '^$' \
  'no apt-get.*pkgconf  \(build tools\).*libcli11-dev  \(CLI11'
touch "$scratch/fail"
run_setup "$scratch/full" 0
check "a failed install names the package and fails" 1 'apt-get install' \
  'could not install pkgconf.*could not install libcli11-dev'

[ $failures -eq 0 ]
