# Sourced by the scripts in tools/: how they report their work. Each step prints one line when it
# starts and one with its result; what its commands print goes to a log under build/logs/, whose
# tail is printed when the step fails. Builds show a progress count instead of their output.
# May use: bash, awk, tail.

step_log_tail_lines=40
steps_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

say() {
    echo "$*"
}

fail() {
    echo "FAILED: $*" >&2
    return 1
}

# The compile count of a Ninja build, from its "[done/total]" lines: in place on a terminal, else
# a line at every tenth of the way.
show_build_progress() {
    awk -v terminal="$([ -t 1 ] && echo 1 || echo 0)" '
        match($0, /^\[[0-9]+\/[0-9]+\]/) {
            split(substr($0, 2, RLENGTH - 2), count, "/")
            tenth = int(10 * count[1] / count[2])
            if (terminal) { printf "\r    %d of %d built", count[1], count[2]; shown = 1 }
            else if (tenth > last) { printf "    %d of %d built\n", count[1], count[2]; last = tenth }
            fflush()
        }
        END { if (shown) printf "\n" }'
}

# Runs a command as one step: "title" on start, then how long it took, or the log's tail.
run_step() { # title log command...
    local title="$1" log="$2" started=$SECONDS
    shift 2
    mkdir -p "$(dirname "$log")"
    : > "$log"
    say "==> $title (log: ${log#"$steps_root"/})"
    if ( set -o pipefail; "$@" 2>&1 | tee -a "$log" | show_build_progress ); then
        say "    done in $((SECONDS - started)) s"
    else
        say "    the last $step_log_tail_lines lines of $log:"
        tail -n "$step_log_tail_lines" "$log" | sed 's/^/    | /'
        fail "$title"
    fi
}

# Runs every test registered in a build folder as one step, and prints CTest's summary line.
run_test_suite() { # title build-folder log [command prefix, such as env VAR=value]...
    local title="$1" folder="$2" log="$3"
    shift 3
    run_step "$title" "$log" "$@" ctest --test-dir "$folder" --no-tests=error --output-on-failure --parallel "$(nproc)" || return 1
    grep -h "tests passed" "$log" | sed 's/^/    /'
}
