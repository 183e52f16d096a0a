#!/usr/bin/env bash
# The Debian package as a station installs it: built by CPack from this build, its dependencies
# those of the linked libraries (runtime packages only, each installed here), installed by dpkg
# into a scratch root, where the programs find their supplied files beside them, make a data
# folder whose files the team's group may write, and export a session made there.
# Usage: package.sh BUILD_FOLDER SOURCE_FOLDER
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package: $*" >&2; exit 1; }
unset KOBA_DATA KOBA_DATABASE

# The package's name carries the build's version.
version=$("$build/koba" --version | sed -n 's/^build \([^ ]*\) .*/\1/p')
deb=$work/out/koba_${version}_$(dpkg --print-architecture).deb
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
[ -f "$deb" ] || fail "no $(basename "$deb") in: $(ls "$work/out")"

# Dependencies: the libraries the programs link, and nothing of the build or the tests.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libsqlite3-0 libncursesw6 libpq5 libcairo2 fonts-dejavu-core; do
  [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || fail "Depends lacks $lib: $depends"
done
IFS=',' read -ra clauses <<< "$depends"
for clause in "${clauses[@]}"; do
  name=$(awk '{print $1}' <<< "$clause")
  case $name in
    *-dev | googletest | libgtest* | libgmock* | libbenchmark* | tmux | poppler-utils | sqlite3 | postgresql* | \
      groff* | dpkg-dev | fakeroot | cmake | g++* | gcc*) fail "Depends names a build or test package: $name" ;;
  esac
  # Each clause is met by a package installed here (one of its alternatives, at its version).
  met=
  IFS='|' read -ra alternatives <<< "$clause"
  for alt in "${alternatives[@]}"; do
    read -r pkg op ver <<< "$(sed 's/[()]//g' <<< "$alt")"
    have=$(dpkg-query -W -f='${Version}' "$pkg" 2>/dev/null) || continue
    if [ -z "${op:-}" ] || dpkg --compare-versions "$have" "$op" "$ver"; then met=1; break; fi
  done
  [ -n "$met" ] || fail "dependency not met on this machine: $clause"
done

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/koba ./usr/bin/kobasort ./usr/share/koba/KOBA.HLP ./usr/share/koba/STATUS.TXT \
    ./usr/share/koba/VECLIST.TXT ./usr/share/koba/EPSON.DEV ./usr/share/koba/PLAIN.DEV \
    ./usr/share/man/man1/koba.1.gz ./usr/share/man/man1/kobasort.1.gz \
    ./usr/share/bash-completion/completions/koba ./usr/share/bash-completion/completions/kobasort; do
  grep -qxF "$path" <<< "$contents" || fail "the package lacks $path"
done

# Into a scratch root, through dpkg's own database there.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg=(dpkg)
[ "$(id -u)" -eq 0 ] || dpkg=(fakeroot dpkg --force-not-root)
"${dpkg[@]}" --root="$root" --log=/dev/null --force-depends -i "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log" >&2; fail "dpkg -i failed"; }
koba=$root/usr/bin/koba

out=$("$koba" --version) || fail "koba --version exit code $?"
[ "$(head -1 <<< "$out")" = "koba 2.0 ( 4/08/95)" ] || fail "koba --version: $out"
out=$("$root/usr/bin/kobasort" --version) || fail "kobasort --version exit code $?"
[ "$(head -1 <<< "$out")" = "kobasort 2.0 ( 4/08/95)" ] || fail "kobasort --version: $out"

# The data folder gets the supplied files installed beside the program (marked here, so that
# no other copy of them could pass), with the umask's permissions.
echo "! installed in the scratch root" >> "$root/usr/share/koba/PLAIN.DEV"
folder=$work/folder
(umask 002 && "$koba" init "$folder" >/dev/null) || fail "koba init failed"
cmp -s "$root/usr/share/koba/PLAIN.DEV" "$folder/PLAIN.DEV" || fail "koba init did not copy the installed files"

# A session of 16 January 2027 (day 82564, counted from 28 December 1800), exported.
sqlite3 "$folder/SESSION.DAT" \
  "INSERT INTO SES (Date, Letter, City, State, Vec, Fee) VALUES (82564, 'A', 'Łódź', 'DE', 'ARRL VEC', 15)"
out=$(umask 002 && "$koba" -C "$folder" export 2027-01-16 A) || fail "koba export exit code $?"
[[ $out == *"270116A.KOB written"* ]] || fail "koba export: $out"
[ "$(head -1 "$folder/270116A.KOB")" = $'!! KOBA Version 2.0    ( 4/08/95)  Exported session data file, layout 2, UTF-8\r' ] ||
  fail "session file: $(head -1 "$folder/270116A.KOB")"
(cd "$folder" && "$root/usr/bin/kobasort" SORT >/dev/null) || fail "kobasort SORT failed"

for f in "$folder"/*; do
  [ $(( 8#$(stat -c %a "$f") & 8#020 )) -ne 0 ] || fail "$(basename "$f") is not group-writable: $(stat -c %A "$f")"
done
# The modules lie in the package's library folder, and the programs map neither libpq nor cairo
# until a data set or an output needs them. The installed koba loads its PostgreSQL module (it
# tells of the server that cannot be reached) and, without it, names the module.
modules=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep '/koba-[a-z]*\.so$' | sort) || true
[ "$(echo $modules | sed 's|[^ ]*/||g')" = "koba-pdf.so koba-postgres.so" ] || fail "the package's modules: $modules"
first=${modules%%$'\n'*}
module_folder=$(dirname "$root/${first#./}")
for program in koba kobasort; do
  libs=$(ldd "$root/usr/bin/$program")
  ! grep -E 'libpq|libcairo|libX11|libgnutls' <<< "$libs" || fail "$program links a module's library"
done
unreachable="host=$work/nowhere dbname=koba connect_timeout=1"
out=$("$koba" copy "$folder" "$unreachable" 2>&1) && fail "koba copy to no server succeeded"
[[ $out == *"$work/nowhere"* && $out != *"needs the module"* ]] || fail "koba copy to no server: $out"
mv "$module_folder/koba-postgres.so" "$work/"
out=$("$koba" copy "$folder" "$unreachable" 2>&1) && fail "koba copy without its module succeeded"
[[ $out == *"needs the module $module_folder/koba-postgres.so: "* ]] || fail "koba copy without its module: $out"
mv "$work/koba-postgres.so" "$module_folder/"

echo "package: $(basename "$deb") installs and runs"
