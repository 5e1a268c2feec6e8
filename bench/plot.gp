# Cost per drive type at block 512: our two bars per type (modulator off, and on with its slowest
# target) against the peers as horizontal lines. Called by tools/bench.sh with datafile and outfile set.
set terminal pngcairo size 1000,620 font "Liberation Sans,11" noenhanced
set output outfile
set title "Cost per channel-sample at 48 kHz, 512-sample blocks (lower is better, log scale)"
set ylabel "ns per channel-sample"
set logscale y
set yrange [1:200]
set xrange [-0.6:6.6]
set grid ytics mytics
set style fill solid 0.85 border -1
set boxwidth 0.35
set key outside bottom center horizontal maxrows 3 width -8
set xtics nomirror

stats datafile using 4 nooutput
juceDsp = STATS_max
stats datafile using 5 nooutput
calf = STATS_max
stats datafile using 6 nooutput
mda = STATS_max

plot datafile using 0:(NaN):xtic(1) notitle, \
     '' using ($0 - 0.18):2 with boxes title "ours, modulator off", \
     '' using ($0 + 0.18):3 with boxes title "ours, modulator on (slowest target)", \
     calf with lines lw 2 dt 1 lc rgb "#c0392b" title sprintf ("peer: calf LV2, 2 x Filter + Saturator (%.1f)", calf), \
     juceDsp with lines lw 2 dt 2 lc rgb "#2c3e50" title sprintf ("peer: juce_dsp chain (%.1f)", juceDsp), \
     mda with lines lw 2 dt 4 lc rgb "#d35400" title sprintf ("peer: mda LV2, RezFilter + Overdrive (%.1f)", mda)
