# bash completion for korvane-vad                                  -*- shell-script -*-
# Commands, options, BIN files for update and inspect, and for --device the locations and
# serial numbers of the attached controllers (as `korvane-vad list` shows them).

_korvane_vad_devices() {
    timeout 5 korvane-vad list 2>/dev/null |
        awk 'NR > 1 && $1 != "Dock" && $3 != "no" { print $1; if ($4 != "-") print $4 }'
}

_korvane_vad() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local global="--json --json-lines -v --verbose -q --quiet --device -V --version -h --help"
    local command="" i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            list | version | update | inspect) command=${COMP_WORDS[i]}; break ;;
        esac
    done
    case $prev in
        --device) COMPREPLY=($(compgen -W "$(_korvane_vad_devices)" -- "$cur")); return ;;
        --wait) return ;;
    esac
    local options
    case $command in
        "") options="list version update inspect $global" ;;
        list) options=$global ;;
        version) options="--wait $global" ;;
        update) options="-y --yes --no-wait --dry-run --all $global" ;;
        inspect) options=$global ;;
    esac
    if [[ ($command == update || $command == inspect) && $cur != -* ]]; then
        local IFS=$'\n'
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.[bB][iI][nN]' -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
}

complete -F _korvane_vad korvane-vad
