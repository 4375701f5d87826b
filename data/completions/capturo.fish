# fish completion for capturo
set -l commands show capture edit history import settings quit

complete -c capturo -f
complete -c capturo -s h -l help -d 'Show the help'
complete -c capturo -l help-all -d 'Show the help'
complete -c capturo -s v -l version -d 'Show the version'
complete -c capturo -l diagnose -d 'Print information about the display system'
complete -c capturo -l background -d 'Start in the system tray without opening a window'
complete -c capturo -s d -l delay -x -d 'Wait this many seconds before capturing'
complete -c capturo -s a -l action -x -a 'default upload save copy edit text pin' -d 'What confirming the capture does'

complete -c capturo -n "not __fish_seen_subcommand_from $commands" -a show -d 'Open the Capturo window'
complete -c capturo -n "not __fish_seen_subcommand_from $commands" -a capture -d 'Take a screenshot'
complete -c capturo -n "not __fish_seen_subcommand_from $commands" -a edit -d 'Open an image in the editor'
complete -c capturo -n "not __fish_seen_subcommand_from $commands" -a history -d 'Open the upload history'
complete -c capturo -n "not __fish_seen_subcommand_from $commands" -a import -d 'Set up Capturo from a .capturo file'
complete -c capturo -n "not __fish_seen_subcommand_from $commands" -a settings -d 'Open the settings'
complete -c capturo -n "not __fish_seen_subcommand_from $commands" -a quit -d 'Quit the running instance'
# A setup file alone starts its import.
complete -c capturo -n "not __fish_seen_subcommand_from $commands" -F

complete -c capturo -n '__fish_seen_subcommand_from capture' -a 'region screen all-screens window last-region'
complete -c capturo -n '__fish_seen_subcommand_from edit import' -F
