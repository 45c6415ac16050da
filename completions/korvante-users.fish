# fish completion for korvante-users: its commands, each command's options and the names of
# files. Installed as share/fish/vendor_completions.d/korvante-users.fish.

# True when the command line holds no command yet; with an argument, when its command is that.
function __korvante_users_command
    set -l words (commandline -opc)
    if test (count $argv) -eq 0
        test (count $words) -eq 1
    else
        test (count $words) -ge 2; and test "$words[2]" = "$argv[1]"
    end
end

complete -c korvante-users -f
complete -c korvante-users -n __korvante_users_command -a list -d 'Show each record of a user file as korvante counts it'
complete -c korvante-users -n __korvante_users_command -a make -d 'Write a user file from a list or a seed'
complete -c korvante-users -n __korvante_users_command -l help -d 'Show the usage, the commands and their options'
complete -c korvante-users -n __korvante_users_command -l version -d 'Show the version'

complete -c korvante-users -n '__korvante_users_command list' -F
complete -c korvante-users -n '__korvante_users_command list' -l date -x -a '(date +%Y-%m-%d)' -d 'Count on that day (YYYY-MM-DD) instead of today'
complete -c korvante-users -n '__korvante_users_command list' -l csv -d 'Write CSV with a header row instead'

complete -c korvante-users -n '__korvante_users_command make' -F
complete -c korvante-users -n '__korvante_users_command make' -l force -d 'Replace an existing FILE'
complete -c korvante-users -n '__korvante_users_command make' -l random -x -d 'Draw the records from the whole number SEED'
complete -c korvante-users -n '__korvante_users_command make' -l records -x -d 'The number of whole records to draw, up to 100000'
complete -c korvante-users -n '__korvante_users_command make' -l tail -x -d 'And these bytes (below 370) of one more record'
complete -c korvante-users -n '__korvante_users_command make' -l raw -d 'Draw every byte of the file'
