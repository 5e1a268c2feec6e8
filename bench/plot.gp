# Cost per drive type at block 512, ours against the peers. Called by tools/bench.sh with
# datafile and outfile set.
set terminal pngcairo size 1100,560 font "Liberation Sans,11"
set output outfile
set title "Cost per channel-sample at 48 kHz, 512-sample blocks (lower is better)"
set ylabel "ns per channel-sample"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set grid ytics
set yrange [0:*]
set key top left
set xtics nomirror
plot datafile using 2:xtic(1) title "ours, modulator off", \
     '' using 3 title "ours, modulator on (slowest target)", \
     '' using 4 title "peer: juce_dsp chain", \
     '' using 5 title "peer: calf LV2 (2 x Filter + Saturator)", \
     '' using 6 title "peer: mda LV2 (RezFilter + Overdrive)"
