# SPDX-License-Identifier: MIT
# Bash completion for centurio-pc: its options, the machines of --machine and
# the keys and values of --set. Everything is read from the centurio-pc being
# completed (--help and --list-machines), so nothing here can fall behind it.
#
#   source scripts/completion/centurio-pc.bash

# The centurio-pc on the command line, or the one on the PATH.
_centurio_pc_program() {
  local program=${COMP_WORDS[0]}
  program=${program/#\~/$HOME}
  [ -x "$program" ] || program=$(command -v centurio-pc 2>/dev/null) || return 1
  printf '%s\n' "$program"
}

_centurio_pc() {
  local program line cur prev help words=""
  program=$(_centurio_pc_program) || return 0
  # Words split at blanks only: "--set chip=pl" stays one word.
  line=${COMP_LINE:0:COMP_POINT}
  cur=${line##*[[:space:]]}
  line=${line%"$cur"}
  line=${line%"${line##*[![:space:]]}"}
  prev=${line##*[[:space:]]}
  help=$("$program" --help 2>/dev/null) || return 0

  case "$cur" in
    --*=*)
      # --option=VALUE: completed as the value after its option.
      prev=${cur%%=*}
      cur=${cur#*=}
      ;;
  esac

  # What the option before the cursor takes, as --help shows it.
  local takes=""
  if [[ "$prev" == --* ]]; then
    takes=$(printf '%s\n' "$help" | sed -n "s/^ *\(-[a-z], \)\{0,1\}${prev//-/\\-}[ =]\([^ ]*\).*/\2/p" | head -n 1)
  fi
  case "$prev" in
    --machine)
      words=$("$program" --list-machines 2>/dev/null | sed -n '/^Machines/,/^$/s/^  \([^ ]\{1,\}\) .*/\1/p')
      ;;
    --set)
      local keys
      keys=$("$program" --list-machines 2>/dev/null | sed -n '/^Keys/,$s/^  \([^ =]\{1,\}\)=\([^ ]*\).*/\1 \2/p')
      if [[ "$cur" == *=* ]]; then
        # The values of the key typed, given after its "=" as bash splits there.
        local key=${cur%%=*} values
        values=$(printf '%s\n' "$keys" | sed -n "s/^${key} //p" | tr '|' ' ')
        local v
        for v in $values; do [[ "$v" == *[A-Z/]* ]] || words+="$v "; done
        # Bash puts back only what follows the "=" when it splits there.
        if [[ "$COMP_WORDBREAKS" == *=* ]]; then
          cur=${cur#*=}
        else
          words=$(printf "${key}=%s " $words)
        fi
      else
        words=$(printf '%s\n' "$keys" | sed 's/ .*/=/')
        compopt -o nospace 2>/dev/null
      fi
      ;;
    *)
      case "$takes" in
        "") ;;
        DIR)
          mapfile -t COMPREPLY < <(compgen -d -- "$cur")
          return 0 ;;
        FILE)
          mapfile -t COMPREPLY < <(compgen -f -- "$cur")
          return 0 ;;
        *\|*)
          # A form such as Nx is typed, not offered.
          local v
          for v in ${takes//|/ }; do [[ "$v" == *[A-Z]* ]] || words+="$v "; done ;;
        *)
          return 0 ;;
      esac
      ;;
  esac
  if [ -z "$words" ] && [[ "$prev" != --set ]] && [[ "$prev" != --machine ]]; then
    # An option: every one --help names.
    words=$(printf '%s\n' "$help" | grep -o -- '--[a-z][a-z-]*' | sort -u)
  fi
  mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
}

complete -F _centurio_pc centurio-pc
