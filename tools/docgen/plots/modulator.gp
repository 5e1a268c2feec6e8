# The modulator over two cycles at three TIME settings, and the low-pass cutoff it moves.
load scriptdir."/style.gp"
set terminal pngcairo size 800,560 font figureFont
set output outdir."/modulator.png"
file = datadir."/modulator.tsv"

times = "-1 0 1"
timeNames = "'TIME −1' 'TIME 0' 'TIME +1'"

# Each run spans two cycles of the modulator, so its length gives the rate.
array duration[3]
do for [t=1:3] {
    stats file using (column("time".word(times, t)."_seconds")) nooutput
    duration[t] = STATS_max
}

# The bottom row's legend, on one line in the gap between the rows.
set arrow 1 from screen 0.27,0.49 to screen 0.32,0.49 nohead ls 3
set label 1 "LP FREQ 1 kHz" at screen 0.33,0.49 left
set arrow 2 from screen 0.55,0.49 to screen 0.60,0.49 nohead ls 2
set label 2 "LP FREQ 3 kHz" at screen 0.61,0.49 left

set multiplot layout 2,3 margins 0.1,0.98,0.1,0.93 spacing 0.06,0.13
do for [t=1:3] {
    prefix = "time".word(times, t)."_"
    set title sprintf("%s: %.2f Hz", word(timeNames, t), 2.0 / duration[t]) font titleFont
    set xrange [0:duration[t]]
    set yrange [-1.15:1.15]
    set ytics -1,0.5,1
    unset xlabel
    if (t == 1) { set ylabel "modulator value" } else { unset ylabel }
    plot file using prefix."seconds":prefix."modulator" with lines ls 1
}
do for [t=1:3] {
    prefix = "time".word(times, t)."_"
    set xrange [0:duration[t]]
    unset title
    unset key
    set logscale y 10
    set yrange [150:8000]
    set ytics ("200" 200, "500" 500, "1k" 1000, "2k" 2000, "5k" 5000)
    set xlabel "time (s)"
    if (t == 1) { set ylabel "low-pass cutoff (Hz)" } else { unset ylabel }
    plot file using prefix."seconds":prefix."cutoff_at_lp1000_hz" with lines ls 3 title "LP FREQ 1 kHz", \
         "" using prefix."seconds":prefix."cutoff_at_lp3000_hz" with lines ls 2 title "LP FREQ 3 kHz"
}
unset multiplot
