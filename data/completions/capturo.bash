# bash completion for capturo
_capturo()
{
    local cur prev words cword
    _init_completion || return

    case $prev in
        -a | --action)
            COMPREPLY=($(compgen -W 'default upload save copy edit text pin' -- "$cur"))
            return
            ;;
        -d | --delay)
            # A number of seconds; nothing sensible to offer.
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-h --help --help-all -v --version -d --delay -a --action
            --background --diagnose' -- "$cur"))
        return
    fi

    # The command is the first word that is neither an option nor an option's value.
    local i command= argument=
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            -d | --delay | -a | --action) ((i++)) ;;
            -*) ;;
            *)
                if [[ -z $command ]]; then
                    command=${words[i]}
                else
                    argument=${words[i]}
                fi
                ;;
        esac
    done

    case $command in
        '')
            COMPREPLY=($(compgen -W 'show capture edit history import settings quit' -- "$cur"))
            # A setup file alone starts its import, as a file manager passes it.
            _filedir capturo
            ;;
        capture)
            [[ -z $argument ]] &&
                COMPREPLY=($(compgen -W 'region screen all-screens window last-region' -- "$cur"))
            ;;
        edit)
            [[ -z $argument ]] && _filedir '@(png|jpg|jpeg|bmp|gif|webp|tif|tiff)'
            ;;
        import)
            [[ -z $argument ]] && _filedir capturo
            ;;
    esac
} &&
    complete -F _capturo capturo
