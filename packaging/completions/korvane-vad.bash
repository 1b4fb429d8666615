# bash completion for korvane-vad, the command line of the Korvane VAD firmware updater.

_korvane_vad() {
  local cur prev words cword
  _init_completion || return

  case $prev in
    --device | --wait) return ;;  # a location, an ID or a number of seconds: nothing to offer
  esac

  local command="" word
  for word in "${words[@]:1:cword-1}"; do
    case $word in
      list | version | update | inspect) command=$word && break ;;
    esac
  done

  local options="--json --device --help"
  case $command in
    "") COMPREPLY=($(compgen -W "list version update inspect $options" -- "$cur")) ;;
    version) COMPREPLY=($(compgen -W "--wait $options" -- "$cur")) ;;
    update | inspect)
      if [[ $cur == -* ]]; then
        [[ $command == update ]] && options+=" --yes --no-wait"
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
      else
        _filedir
      fi
      ;;
    *) COMPREPLY=($(compgen -W "$options" -- "$cur")) ;;
  esac
} && complete -F _korvane_vad korvane-vad
