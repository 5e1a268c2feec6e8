# Mid and side levels of three test signals after the width stage, against WIDE.
load scriptdir."/style.gp"
set terminal pngcairo size 800,340 font figureFont
set output outdir."/width.png"
file = datadir."/width.tsv"

# RMS level relative to a full-scale sine (whose RMS is 1/sqrt(2)).
level(rms) = rms > 0 ? 20 * log10(rms * sqrt(2)) : NaN

set multiplot layout 1,2 margins 0.09,0.98,0.15,0.9 spacing 0.09,0.1
set xrange [0:1]
set yrange [-24:6]
set ytics -24,6,6
set xlabel "WIDE"
set ylabel "RMS level (dB, full-scale sine = 0)"
set key bottom left samplen 2 font "Liberation Sans,10" opaque box lc rgb "#ffffff"

set title "Mid (L + R) / 2" font titleFont
plot file using "wide":(level(column("centred_mid_rms"))) with lines ls 1 title "centred, L = R (0.5 peak)", \
     "" using "wide":(level(column("left_only_mid_rms"))) with lines ls 2 title "left only (0.5 peak)"

set title "Side (L − R) / 2" font titleFont
unset ylabel
plot file using "wide":(level(column("left_only_side_rms"))) with lines ls 2 title "left only (0.5 peak)", \
     "" using "wide":(level(column("anti_phase_side_rms"))) with lines ls 3 title "anti-phase, L = −R (0.2 peak)"
unset multiplot
