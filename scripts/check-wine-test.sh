#!/usr/bin/env bash
# Checks scripts/wine-test.sh against a stand-in for wine that plays given
# outcomes one start after another: Wine's own failures start the program
# again, at most three starts in all; every other outcome stands at once.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stand-in: start N plays the Nth word of $work/plan (an outcome name),
# and records its arguments one a line.
mkdir "$work/bin"
cat > "$work/bin/wine" <<EOF
#!/usr/bin/env bash
n=\$(( \$(cat "$work/starts" 2>/dev/null || echo 0) + 1 ))
echo "\$n" > "$work/starts"
printf '%s\n' "\$@" > "$work/arguments"
read -ra plan < "$work/plan"
case "\${plan[\$((n - 1))]:-pass}" in
  pass)            echo "[  PASSED  ] 1 test."; exit 0 ;;
  silent)          exit 3 ;;
  child-1359)      echo "cannot start fake backend: Internal error. (os error 1359)"; exit 1 ;;
  killed-passed)   echo "[  PASSED  ] 1 test."; kill -9 \$\$ ;;
  killed-unfinished) echo "[ RUN      ] A.B"; kill -9 \$\$ ;;
  failed)          echo "[  FAILED  ] A.B"; exit 1 ;;
  passed-exit-1)   echo "[  PASSED  ] 1 test."; exit 1 ;;
esac
EOF
chmod +x "$work/bin/wine"

failures=0
# plan | exit status | starts
while read -r plan want_status want_starts; do
  echo "${plan//,/ }" > "$work/plan"
  rm -f "$work/starts"
  PATH="$work/bin:$PATH" "$root/scripts/wine-test.sh" prog.exe "an argument" --x > "$work/out" 2> "$work/err"
  status=$?
  starts=$(cat "$work/starts")
  if [ "$status" != "$want_status" ] || [ "$starts" != "$want_starts" ]; then
    echo "FAILED wine-test.sh with $plan: status $status after $starts starts, wanted $want_status after $want_starts"
    cat "$work/out" "$work/err"
    failures=1
  fi
  if [ "$(cat "$work/arguments")" != "$(printf '%s\n' prog.exe "an argument" --x)" ]; then
    echo "FAILED wine-test.sh with $plan: wine was given $(cat "$work/arguments")"
    failures=1
  fi
  if [ "$want_starts" -gt 1 ] && ! grep -q "starting it once more" "$work/err"; then
    echo "FAILED wine-test.sh with $plan: no line says why it started again"
    failures=1
  fi
done <<'EOF'
pass 0 1
failed 1 1
killed-unfinished 137 1
passed-exit-1 1 1
silent,pass 0 2
child-1359,pass 0 2
killed-passed,pass 0 2
silent,child-1359,pass 0 3
silent,silent,silent 3 3
silent,failed 1 2
EOF
[ "$failures" -eq 0 ] && echo "wine-test.sh: every outcome handled as it should be"
exit $failures
