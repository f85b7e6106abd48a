#!/usr/bin/env bash
# The built tools given names and values that are not UTF-8, as the system
# hands them over: bytes. Each run gets a case folder of its own and a time
# limit, so a hang fails instead of blocking.
#   refuses: a value that must be text, a plug-in that cannot be loaded or is
#            not there, a folder or file that cannot be made: the tool stops
#            with its exit code and a message on stderr naming the bytes
#            given; nothing on stdout, nothing made.
#   writes:  run from a working folder whose name is not UTF-8, or given an
#            output folder whose name is not, a tool puts its files under
#            exactly those bytes and nowhere else.
set -uo pipefail
export LC_ALL=C

validate=$1 snapshot=$2 tempo_ramp=$3 painter=$4 bundle=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
case=$work/case
limit=60
failures=0

# Every name under a folder, one a line.
listing() { (cd "$1" && find . -mindepth 1 | sort); }

# run <folder> <tool> <arguments...>: sets status; the streams go to $work/out and $work/err.
run()
{
    local folder=$1
    shift
    status=0
    (cd "$folder" && exec timeout -k 5 "$limit" "$@" >"$work/out" 2>"$work/err" </dev/null) || status=$?

    if ((status == 124 || status == 137)); then
        problems+=("did not finish in $limit s")
    elif ((status > 128)); then
        problems+=("ended by signal $((status - 128))")
    fi
}

# report <tool> <arguments...>, after the checks have filled problems.
report()
{
    local command
    command="$(basename "$1") $(printf '%q ' "${@:2}")"

    if ((${#problems[@]})); then
        echo "FAIL: ${in:+(in $(printf '%q' "$in")) }$command: ${problems[*]}"
        sed 's/^/  stdout: /' "$work/out" | head -n 5
        sed 's/^/  stderr: /' "$work/err" | head -n 5
        failures=$((failures + 1))
    else
        echo "ok: ${in:+(in $(printf '%q' "$in")) }$command"
    fi
}

# refuses <exit code> <text on stderr> <tool> <arguments...>, run in the
# case folder, or in its sub-folder $in when set. The case folder holds a
# folder whose name is not UTF-8 (voil\xe0.vst3), a file (taken), a folder
# where a picture would go (blocked/editor-default.png), the build's
# Morvane.vst3, and an empty folder named \xb5: a relative name given there
# must be looked for there, not in the folder above, which has one.
refuses()
{
    local code=$1 text=$2 before problems=()
    shift 2
    rm -rf "$case"
    mkdir -p "$case/"$'voil\xe0.vst3' "$case/blocked/editor-default.png" "$case/"$'\xb5'
    echo "not a folder" >"$case/taken"
    ln -s "$bundle" "$case/Morvane.vst3"
    before=$(listing "$case")

    run "$case/${in:-.}" "$@"
    ((status == code)) || problems+=("exit $status, not $code")
    grep -qF -- "$text" "$work/err" || problems+=("stderr lacks '$text'")
    [ ! -s "$work/out" ] || problems+=("stdout is not empty")
    [ "$(listing "$case")" = "$before" ] || problems+=("made or removed: $(diff <(echo "$before") <(listing "$case") | grep '^[<>]' | tr '\n' ' ')")
    report "$@"
}

# writes <working folder> <file...> -- <tool> <arguments...>: the working
# folder is made in an empty case folder and the tool run there. Passes when
# it exits 0 and the case folder then holds the listed files (named from the
# working folder, not empty), the folders above them, and nothing else.
writes()
{
    local folder=$1 in=$1 files=() expected path problems=()
    shift

    while [ "$1" != -- ]; do
        files+=("$1")
        shift
    done

    shift
    rm -rf "$case"
    mkdir -p "$case/$folder"

    run "$case/$folder" "$@"
    ((status == 0)) || problems+=("exit $status")

    for path in "${files[@]}"; do
        [ -s "$case/$folder/$path" ] || problems+=("no $(printf '%q' "$folder/$path")")
    done

    expected=$(for path in "$folder" "${files[@]/#/$folder/}"; do
                   while [ "$path" != . ]; do
                       echo "./$path"
                       path=$(dirname "$path")
                   done
               done | sort -u)
    [ "$(listing "$case")" = "$expected" ] || problems+=("made elsewhere or left: $(diff <(echo "$expected") <(listing "$case") | grep '^>' | tr '\n' ' ')")
    report "$@"
}

#       exit  on stderr                                                        tool            arguments
refuses 2 $'--seed takes UTF-8 text; "\xff" is not'                            "$validate"    --seed $'\xff'
refuses 2 $'--seed takes UTF-8 text; "voil\xe0_la_chanson_du_dimanche_soir" is not' "$validate" --seed $'voil\xe0_la_chanson_du_dimanche_soir'
refuses 2 $'"--no-edit\xe9r" is not UTF-8 text'                                 "$validate"    $'--no-edit\xe9r'
refuses 2 $'voil\xe0_la_chanson_du_dimanche_soir.vst3: JUCE loads a plug-in'     "$validate"    --plugin $'voil\xe0_la_chanson_du_dimanche_soir.vst3'
refuses 2 $'voil\xe0.vst3: JUCE loads a plug-in only from a path that is UTF-8' "$validate"    --plugin $'voil\xe0.vst3'
in=$'\xb5' refuses 1 'no such plug-in: Morvane.vst3'                            "$validate"    --no-editor --plugin Morvane.vst3

refuses 2 $'--runs takes UTF-8 text; "\xc0\xaf" is not'                        "$tempo_ramp"  --runs $'\xc0\xaf'
refuses 2 $'--seconds takes UTF-8 text; "\xe2" is not'                         "$tempo_ramp"  --seconds $'\xe2'
refuses 2 $'--rate takes UTF-8 text; "\x80" is not'                            "$tempo_ramp"  --rate $'\x80'
refuses 2 $'the label "voil\xe0" is not UTF-8 text'                            "$tempo_ramp"  $'voil\xe0=Morvane.vst3'
refuses 2 $'cannot load \x80: JUCE loads a plug-in'                             "$tempo_ramp"  $'\x80'
refuses 2 $'voil\xe0_la_chanson_du_dimanche_soir.vst3: JUCE loads a plug-in'     "$tempo_ramp"  $'voil\xe0_la_chanson_du_dimanche_soir.vst3'
refuses 2 $'voil\xe0.vst3: JUCE loads a plug-in only from a path that is UTF-8' "$tempo_ramp"  $'base=voil\xe0.vst3'
in=$'\xb5' refuses 1 'no such plug-in: Morvane.vst3'                            "$tempo_ramp"  --runs 1 --seconds 1 Morvane.vst3

refuses 1 $'cannot create the folder taken/\xff: Not a directory'              "$snapshot"    $'taken/\xff'
refuses 1 'cannot write blocked/editor-default.png: Is a directory'             "$snapshot"    blocked

refuses 1 $'could not create taken/\xff: Not a directory'                      "$painter"     $'taken/\xff'

#      working folder    files made                                                  tool            arguments
writes $'\xb5'           pictures/editor-default.png pictures/editor-off.png      -- "$snapshot"   pictures
writes $'\xc3/\xaf'      pictures/editor-default.png pictures/editor-off.png      -- "$snapshot"   pictures
writes here              $'voil\xe0/\xe2/editor-default.png' $'voil\xe0/\xe2/editor-off.png' -- "$snapshot" $'voil\xe0/\xe2'
writes $'\xc3/\xaf'                                                               -- "$tempo_ramp" --runs 1 --seconds 1
writes $'\xb5'           'skins/Morvane Skin On.png' 'skins/Morvane Skin Off.png' 'skins/Morvane Mockup.png' \
                                                                                  -- "$painter"    skins
writes $'\xc3/\xaf'      'skins/Morvane Skin On.png' 'skins/Morvane Skin Off.png' 'skins/Morvane Mockup.png' \
                         $'pr\xe9view/Morvane Skin On preview.png' $'pr\xe9view/Morvane Skin Off preview.png' \
                         $'pr\xe9view/Morvane Mockup preview.png'                 -- "$painter"    skins --preview $'pr\xe9view'

((failures == 0))
