# Fish completion for gloss, glossbind, glosscheck, glosspeek and glosslist.
#
# Topic names come from the programs themselves, one a line: fish takes
# each line as one candidate, never evaluates it, and escapes it when it is
# inserted, so what goes in is the name.

# The current word as the shell will read it.
function __gloss_prefix
    commandline -ct | string unescape
end

# The arguments before the current word, unescaped.
function __gloss_words
    set -l words (commandline -opc)
    # printf with no argument would still print one empty line.
    set -q words[2]; and printf '%s\n' $words[2..-1]
end

# The file that a word names, with a leading ~ or ~user expanded as fish
# expands it. The words come unescaped, so a quoted ~ counts as one too.
function __gloss_file
    set -l tilde (string match -r '^~([A-Za-z0-9._-]*)(/.*)?$' -- $argv[1])
    if test (count $tilde) -eq 0
        printf '%s\n' $argv[1]
    else if test -z "$tilde[2]"
        printf '%s\n' "$HOME$tilde[3]"
    else
        # The name holds no syntax, so fish does tilde expansion alone; an
        # unknown user stays as written.
        set -l home ~$tilde[2]
        printf '%s\n' "$home$tilde[3]"
    end
end

# "-f index" for each index that the gloss line names so far: -f FILE,
# -fFILE (also after other letters, -aiFILE), --index FILE, --index=FILE
# and the beginnings of --index that getopt_long takes; fish expands ~ only
# where it begins a word. Then "--app=NAME" for the last program that
# --app NAME or --app=NAME names; the value of --sort is skipped too.
function __gloss_where_to_look
    set -l take 0
    set -l app
    for word in (__gloss_words)
        if test $take = 1
            printf '%s\n' -f (__gloss_file $word)
            set take 0
            continue
        else if test $take = app
            set app --app=$word
            set take 0
            continue
        else if test $take = skip
            set take 0
            continue
        end
        if string match -qr -- '^--app?$' $word
            set take app
        else if string match -qr -- '^--app?=' $word
            set app --app=(string replace -r -- '^[^=]*=' '' $word)
        else if string match -qr -- '^--so(r|rt)?$' $word
            set take skip
        else if string match -qr -- '^(--in|--ind|--inde|--index|-[aiklwhV]*f)$' $word
            set take 1
        else if string match -qr -- '^--in(d|de|dex)?=' $word
            printf '%s\n' -f (string replace -r -- '^[^=]*=' '' $word)
        else if string match -qr -- '^-[aiklwhV]*f' $word
            printf '%s\n' -f (string replace -r -- '^-[aiklwhV]*f' '' $word)
        else if test $word = --
            break
        end
    end
    set -q app[1]; and printf '%s\n' $app
end

# The programs whose help is on the index path: the names NAME of the
# indexes NAME.idx that gloss -w lists, each once.
function __gloss_apps
    set -l apps
    for name in (gloss -w 2>/dev/null | string replace -r -- '^.*/' '' | string match -r -- '^.+(?=\.idx$)')
        contains -- $name $apps; or set -a apps $name
    end
    printf '%s\n' $apps
end

# The topic names that complete the gloss line; those that begin with '-'
# only after --, where they cannot be read as options.
function __gloss_topics
    # -f and an index in pairs, then any --app=NAME.
    set -l indexes (__gloss_where_to_look)
    # gloss reads an index that is not a regular file (a FIFO) to its end,
    # which would leave Tab waiting.
    for i in (seq 2 2 (count $indexes))
        test -f $indexes[$i]; or return
    end
    set -l names (gloss -l $indexes -- (__gloss_prefix) 2>/dev/null)
    if contains -- -- (__gloss_words)
        printf '%s\n' $names
    else
        string match -v -- '-*' $names
    end
end

complete -c gloss -s a -l all -d 'show a topic from every index that has it'
complete -c gloss -s i -l ignore-case -d 'also names that differ in ASCII case only'
complete -c gloss -s f -l index -r -F -d 'look in this index only'
complete -c gloss -l app -x -a '(__gloss_apps)' -d 'look only in the help of this program'
complete -c gloss -s k -l search -d 'topics whose text holds every word'
complete -c gloss -l sort -x -a 'name rank' -d 'with -k: the order of the topics'
# --color takes a value only after '=': the next word is one to look up.
complete -c gloss -l color -d 'with -k: colour names and matches'
complete -c gloss -f -n 'string match -q -- "--color=*" (commandline -ct)' \
    -a '--color=auto --color=always --color=never'
complete -c gloss -s l -l list -d 'topic names, all or with a prefix'
complete -c gloss -s w -l where -d 'where each topic is written'
complete -c gloss -s h -l help -d 'usage'
complete -c gloss -s V -l version -d 'version'
complete -c gloss -f -a '(__gloss_topics)'

# glossbind and glosscheck take files, which fish completes by itself.
complete -c glossbind -s h -d 'usage'
complete -c glossbind -s o -r -F -d 'output index to file'

complete -c glosscheck -s h -l help -d 'usage'
complete -c glosscheck -s V -l version -d 'version'

# The topics of the index that a word names, that begin with the current
# word; none from a FIFO or a device, which would leave Tab waiting.
function __gloss_index_topics
    set -l index (__gloss_file $argv[1])
    test -f "$index"; and glosslist -- $index (__gloss_prefix) 2>/dev/null
end

# glosspeek index word...: the index first, then the names in it.
complete -c glosspeek -F -n 'test (count (__gloss_words)) -eq 0'
complete -c glosspeek -f -n 'test (count (__gloss_words)) -ge 1' \
    -a '(__gloss_index_topics (__gloss_words)[1])'

# glosslist [-f] index [prefix]: options, the index, then one name.
function __glosslist_operands
    string match -v -- '-*' (__gloss_words)
end
complete -c glosslist -s f -l files -d 'the help files that the index names'
complete -c glosslist -s h -l help -d 'usage'
complete -c glosslist -s V -l version -d 'version'
complete -c glosslist -F -n 'test (count (__glosslist_operands)) -eq 0'
complete -c glosslist -f -n 'test (count (__glosslist_operands)) -ge 1'
complete -c glosslist -f -n 'test (count (__glosslist_operands)) -eq 1; and not contains -- -f (__gloss_words)' \
    -a '(__gloss_index_topics (__glosslist_operands)[1])'
