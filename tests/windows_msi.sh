#!/usr/bin/env bash
# Installs the Windows installer under wine as a user would, quietly
# (msiexec /i ... /qn), and checks that
#   - Program Files\textsort holds exactly the files of the zip, byte for byte;
#   - that folder is on the system PATH, and a new cmd finds mirodane there
#     and sorts an example with it;
#   - the list of installed programs shows name, version, publisher and
#     licence;
# then uninstalls it (msiexec /x ... /qn) and checks that the folder, its
# files, the PATH entry and the entry in that list are gone.
#
# Usage: tests/windows_msi.sh MSI ZIP_DIR WINE
#   MSI      the installer
#   ZIP_DIR  the unpacked zip's folder textsort-VERSION (the expected files)
#   WINE     the wine program
# The test makes a wine prefix of its own, as a fresh machine, and leaves the
# caller's as it was. Wine's msiexec leaves the separator of a removed PATH
# entry behind (an empty entry, which is no entry), and wine's cmd then no
# longer finds programs in entries behind it: an install into a used prefix
# would test wine, not the installer.
set -u -o pipefail

if [[ $# -ne 3 || ! -f $1 || ! -f $2/README.txt ]]; then
    echo "usage: $0 MSI ZIP_DIR WINE" >&2
    exit 2
fi
msi=$1
zip_dir=$2
wine=$3
version=${zip_dir##*/textsort-}
WORK=$(mktemp -d)
export WINEPREFIX=$WORK/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k 2> /dev/null; rm -rf "$WORK"' EXIT
"$wine" wineboot --init > /dev/null 2>&1

failed=0
check() {
    if [[ $1 == ok ]]; then
        printf 'ok    %s\n' "$2"
    else
        failed=$((failed + 1))
        printf 'FAIL  %s\n' "$2"
        [[ -z ${3-} ]] || printf '%s\n' "$3" | sed 's/^/        /'
    fi
}

environment_key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
install_dir=$WINEPREFIX/drive_c/Program\ Files/textsort

# The entries of the system PATH, one a line; an empty one is no entry.
path_entries() {
    "$wine" reg query "$environment_key" /v PATH 2> /dev/null | tr -d '\r' |
        sed -n 's/^ *PATH *REG_[A-Z_]*SZ *//p' | tr ';' '\n' | sed '/^$/d'
}

# The values of the installed programs' entry named textsort, "name value"
# a line, or nothing when there is none.
program_entry() {
    "$wine" reg query "$uninstall_key" /s 2> /dev/null | tr -d '\r' | awk '
        /^HKEY_/ { if (mine) exit; key = $0; n = 0; next }
        /^ +DisplayName +REG_SZ +textsort$/ { mine = 1 }
        /^ +[A-Za-z]+ +REG_/ { line[n++] = $0 }
        END { if (mine) for (i = 0; i < n; i++) { sub(/^ +/, "", line[i]); print line[i] } }' |
        sed -E 's/ +REG_[A-Z_]+ +/ /'
}

files_of() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }

path_before=$(path_entries)
[[ -n $path_before ]] || check fail "the system PATH of the wine prefix can be read"
[[ ! -e $install_dir ]] || check fail "Program Files\\textsort does not exist before the install"

windows_msi=$("$wine" winepath -w "$msi" 2> /dev/null | tr -d '\r')
status=0
timeout 300 "$wine" msiexec /i "$windows_msi" /qn > "$WORK/install.log" 2>&1 || status=$?
[[ $status -eq 0 ]] && check ok "msiexec /i $(basename "$msi") /qn" ||
    check fail "msiexec /i $(basename "$msi") /qn exits with 0" "status $status: $(cat "$WORK/install.log")"

# ---- installed files ----------------------------------------------------------

if [[ -d $install_dir ]]; then
    expected=$(files_of "$zip_dir")
    installed=$(files_of "$install_dir")
    if [[ $installed == "$expected" ]]; then
        check ok "Program Files\\textsort holds the files of the zip"
    else
        check fail "Program Files\\textsort holds the files of the zip" \
            "$(diff <(printf '%s\n' "$expected") <(printf '%s\n' "$installed"))"
    fi
    differing=()
    while IFS= read -r name; do
        cmp -s "$zip_dir/$name" "$install_dir/$name" || differing+=("$name")
    done <<< "$expected"
    [[ ${#differing[@]} -eq 0 ]] && check ok "every installed file is the zip's, byte for byte" ||
        check fail "every installed file is the zip's, byte for byte" "differ: ${differing[*]}"
else
    check fail "Program Files\\textsort exists after the install"
fi

# ---- PATH and a run through it --------------------------------------------------

path_after=$(path_entries)
if grep -qixF 'C:\Program Files\textsort\' <<< "$path_after" ||
    grep -qixF 'C:\Program Files\textsort' <<< "$path_after"; then
    check ok "the system PATH holds C:\\Program Files\\textsort"
else
    check fail "the system PATH holds C:\\Program Files\\textsort" "PATH: $(paste -sd ';' <<< "$path_after")"
fi

# From the examples folder, which holds no program: only PATH can find it.
printf '@echo off\r\ncd /d "%%ProgramFiles%%\\textsort\\examples"\r\nmirodane "<fruits.txt" /I\r\n' \
    > "$WORK/run.cmd"
# On a busy machine wine's cmd now and then cannot start a program ("Can't
# recognize ..."): that run is made again, at most twice.
for attempt in 1 2 3; do
    (cd "$WORK" && timeout 60 "$wine" cmd /c run.cmd < /dev/null > "$WORK/run.out" 2> "$WORK/run.err")
    grep -q "Can't recognize " "$WORK/run.out" "$WORK/run.err" || break
done
expected_run=$(printf '%s\r\n' \
    'Apple      Malus domestica        7' \
    'apple      Malus sylvestris       9' \
    'banana     Musa acuminata         4' \
    'cherry     Prunus avium          18' \
    'Damson     Prunus insititia       2' \
    'elderberry Sambucus nigra        25' \
    'fig        Ficus carica          31' \
    'pear       Pyrus communis        12')
if [[ $(cat "$WORK/run.out") == "$expected_run" && ! -s $WORK/run.err ]]; then
    check ok "a new cmd runs mirodane \"<fruits.txt\" /I through PATH"
else
    check fail "a new cmd runs mirodane \"<fruits.txt\" /I through PATH" \
        "$(cat -v "$WORK/run.out" "$WORK/run.err" | head -20)"
fi

# ---- the list of installed programs ---------------------------------------------

entry=$(program_entry)
entry_value() { sed -n "s/^$1 //p" <<< "$entry"; }
problems=()
[[ -n $entry ]] || problems+=("no entry with DisplayName textsort")
[[ $(entry_value DisplayVersion) == "$version" ]] || problems+=("DisplayVersion is '$(entry_value DisplayVersion)', not $version")
[[ $(entry_value Publisher) == "The textsort developers" ]] || problems+=("Publisher is '$(entry_value Publisher)'")
[[ $(entry_value Comments) == *"Licence: MIT"* ]] || problems+=("Comments '$(entry_value Comments)' name no licence")
[[ -n $(entry_value Contact) ]] || problems+=("no Contact")
[[ ${#problems[@]} -eq 0 ]] && check ok "installed programs: textsort $version, its publisher and licence" ||
    check fail "installed programs: textsort $version, its publisher and licence" "$(printf '%s\n' "${problems[@]}")"

# ---- uninstall ----------------------------------------------------------------

status=0
timeout 300 "$wine" msiexec /x "$windows_msi" /qn > "$WORK/uninstall.log" 2>&1 || status=$?
[[ $status -eq 0 ]] && check ok "msiexec /x $(basename "$msi") /qn" ||
    check fail "msiexec /x $(basename "$msi") /qn exits with 0" "status $status: $(cat "$WORK/uninstall.log")"
[[ ! -e $install_dir ]] && check ok "uninstall removes Program Files\\textsort and its files" ||
    check fail "uninstall removes Program Files\\textsort and its files" "left: $(find "$install_dir")"
path_final=$(path_entries)
[[ $path_final == "$path_before" ]] && check ok "uninstall gives the system PATH its entries of before" ||
    check fail "uninstall gives the system PATH its entries of before" \
        "$(diff <(printf '%s\n' "$path_before") <(printf '%s\n' "$path_final"))"
[[ -z $(program_entry) ]] && check ok "uninstall removes textsort from the installed programs" ||
    check fail "uninstall removes textsort from the installed programs"

echo "installer: $failed failed"
[[ $failed -eq 0 ]]
