# Bash completion for glossbind, glosspeek and glosslist.
#
# glossbind completes its options and file names; glosspeek and glosslist
# complete an index file first, then the topic names of that index, as
# glosslist lists them.

_gloss_files() {
  compopt -o filenames 2>/dev/null
  local IFS=$'\n'
  COMPREPLY=($(compgen -f -- "$1"))
}

# _gloss_topics INDEX PREFIX: the topics of INDEX that begin with PREFIX.
_gloss_topics() {
  local index=${1/#\~/$HOME}
  local IFS=$'\n'
  COMPREPLY=($(glosslist "$index" "$2" 2>/dev/null))
}

_glossbind() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  if [[ $prev == -o ]]; then
    _gloss_files "$cur"
    return
  fi
  # Options come before the first file; after it, everything is a file.
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      -o) ((i++)) ;;
      --) break ;;
      -?*) ;;
      *) break ;;
    esac
  done
  if ((i == COMP_CWORD)) && [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '-h -o' -- "$cur"))
    return
  fi
  _gloss_files "$cur"
}

_glosspeek() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  if ((COMP_CWORD == 1)); then
    _gloss_files "$cur"
  else
    _gloss_topics "${COMP_WORDS[1]}" "$cur"
  fi
}

_glosslist() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  if ((COMP_CWORD == 1)); then
    _gloss_files "$cur"
  elif ((COMP_CWORD == 2)); then
    _gloss_topics "${COMP_WORDS[1]}" "$cur"
  fi
}

complete -F _glossbind glossbind
complete -F _glosspeek glosspeek
complete -F _glosslist glosslist
