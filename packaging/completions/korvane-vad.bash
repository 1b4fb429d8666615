# bash completion for korvane-vad                                  -*- shell-script -*-
# Commands, options, BIN files for update, inspect and catalog add, any file for --trace, and
# for --device the locations and serial numbers of the attached controllers (as `korvane-vad
# list` shows them).

_korvane_vad_devices() {
    timeout 5 korvane-vad list 2>/dev/null |
        awk 'NR > 1 && $1 != "Dock" && $3 != "no" { print $1; if ($4 != "-") print $4 }'
}

# Directories and the files matching the extended pattern $1 (all files without it).
_korvane_vad_files() {
    local IFS=$'\n'
    compopt -o filenames 2>/dev/null
    if [[ -n $1 ]]; then
        COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X "!$1" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}

_korvane_vad() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local global="--json --json-lines -v --verbose -q --quiet --device --trace --trace-serial --catalog -V --version -h --help"
    local command="" i start=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            --device | --trace | --catalog) ((i++)) ;;
            list | version | update | inspect | catalog | doctor) command=${COMP_WORDS[i]}; start=$i; break ;;
        esac
    done
    if [[ $command == catalog ]]; then
        for ((i = start + 1; i < COMP_CWORD; i++)); do
            case ${COMP_WORDS[i]} in
                --device | --trace | --catalog) ((i++)) ;;
                add) command="catalog add"; start=$i; break ;;
            esac
        done
    fi
    case $prev in
        --device) COMPREPLY=($(compgen -W "$(_korvane_vad_devices)" -- "$cur")); return ;;
        --trace) _korvane_vad_files ""; return ;;
        --wait | --catalog | --firmware-version | --url | --notes | --release-date | --usb-id) return ;;
    esac
    local options
    case $command in
        "") options="list version update inspect catalog doctor $global" ;;
        list) options=$global ;;
        version) options="--wait $global" ;;
        update) options="-y --yes --no-wait --dry-run --all --latest --allow-older --reinstall $global" ;;
        inspect) options=$global ;;
        doctor) options=$global ;;
        catalog) options="add $global" ;;
        "catalog add") options="--firmware-version --url --notes --release-date --usb-id $global" ;;
    esac
    if [[ $cur != -* ]]; then
        case $command in
            update)
                # FILE, unless --latest takes its place (then the options).
                local latest=""
                for ((i = start + 1; i < COMP_CWORD; i++)); do
                    [[ ${COMP_WORDS[i]} == --latest ]] && latest=yes
                done
                if [[ -z $latest ]]; then _korvane_vad_files '*.[bB][iI][nN]'; return; fi ;;
            inspect) _korvane_vad_files '*.[bB][iI][nN]'; return ;;
            "catalog add")
                # CATALOG (any file, as it may not exist yet), then FILE (a BIN file).
                local positionals=0
                for ((i = start + 1; i < COMP_CWORD; i++)); do
                    case ${COMP_WORDS[i]} in
                        --device | --trace | --catalog | --firmware-version | --url | --notes | --release-date | --usb-id) ((i++)) ;;
                        -*) ;;
                        *) ((positionals++)) ;;
                    esac
                done
                case $positionals in
                    0) _korvane_vad_files ""; return ;;
                    1) _korvane_vad_files '*.[bB][iI][nN]'; return ;;
                esac
                COMPREPLY=(); return ;;
        esac
    fi
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
}

complete -F _korvane_vad korvane-vad
