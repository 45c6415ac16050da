# bash completion for korvante-users: its commands, each command's options and the names of
# files. Installed as share/bash-completion/completions/korvante-users, where bash-completion
# loads it on the first completion of the command; it also works sourced on its own.

_korvante_users()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        mapfile -t COMPREPLY < <(compgen -W 'list make --help --version' -- "$cur")
        return
    fi
    local command=${COMP_WORDS[1]}
    [[ $command == list || $command == make ]] || return

    # After the word --, every word is a name.
    local -i i
    for ((i = 2; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -- ]]; then
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
        fi
    done

    # The option whose value is being completed. With '=' among the word breaks, as bash has
    # it, "--date=2024" comes as the words "--date" "=" "2024"; without, as one word.
    local option= prefix=
    if [[ $cur == = && $prev == --* ]]; then
        option=$prev cur=
    elif [[ $prev == = ]] && ((COMP_CWORD >= 3)); then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == --*=* ]]; then
        option=${cur%%=*} prefix=${cur%%=*}= cur=${cur#*=}
    elif [[ $prev == --* ]]; then
        option=$prev
    fi

    case $option in
        --date)
            mapfile -t COMPREPLY < <(compgen -P "$prefix" -W "$(date +%Y-%m-%d)" -- "$cur")
            return
            ;;
        --random | --records | --tail)
            # Numbers: nothing to offer.
            return
            ;;
    esac

    # The command's options, where the word may be one, and the names of files.
    if [[ $cur == -* ]]; then
        local options='--date= --csv --'
        [[ $command == make ]] && options='--force --random= --records= --tail= --raw --'
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    fi
    if ((${#COMPREPLY[@]} == 1)) && [[ ${COMPREPLY[0]} == *= ]]; then
        compopt -o nospace 2>/dev/null
    fi
    compopt -o filenames 2>/dev/null
    mapfile -t -O ${#COMPREPLY[@]} COMPREPLY < <(compgen -f -- "$cur")
}
complete -F _korvante_users korvante-users
