# Measured magnitude responses of the high-pass and low-pass filters: cutoff on top, resonance below.
load scriptdir."/style.gp"
set terminal pngcairo size 800,620 font figureFont
set output outdir."/filter-response.png"
file = datadir."/filter-response.tsv"

set multiplot layout 2,2 margins 0.09,0.98,0.08,0.93 spacing 0.08,0.13
set logscale x 10
set xrange [20:20000]
set yrange [-72:18]
set xtics ("20" 20, "50" 50, "100" 100, "200" 200, "500" 500, "1k" 1000, "2k" 2000, "5k" 5000, "10k" 10000, "20k" 20000)
set ytics -72,12,12
set mxtics 10
set key bottom right samplen 2 spacing 1.1 font "Liberation Sans,10"
set ylabel "level (dB)"

set title "High-pass: HP FREQ (HP RES 0)" font titleFont
plot for [f in "100 300 1000 3000"] file using "frequency_hz":"hp_".f."hz_res0_db" with lines ls (f == "100" ? 1 : f == "300" ? 2 : f == "1000" ? 3 : 4) title f." Hz", \
     "" using "frequency_hz":"hp_10000hz_res0_db" with lines ls 5 title "10 kHz (at the ceiling)"

set title "Low-pass: LP FREQ (LP RES 0)" font titleFont
set key bottom left Left reverse
plot for [f in "300 1000 3000"] file using "frequency_hz":"lp_".f."hz_res0_db" with lines ls (f == "300" ? 2 : f == "1000" ? 3 : 4) title f." Hz", \
     "" using "frequency_hz":"lp_10000hz_res0_db" with lines ls 5 title "10 kHz (at the ceiling)"

set xlabel "frequency (Hz)"
set title "High-pass at 1 kHz: HP RES" font titleFont
set key bottom right noreverse Right
plot for [r in "0 0.25 0.5 0.75 1"] file using "frequency_hz":"hp_1000hz_res".r."_db" with lines ls (r == "0" ? 1 : r == "0.25" ? 2 : r == "0.5" ? 3 : r == "0.75" ? 4 : 5) title "HP RES ".r

set title "Low-pass at 1 kHz: LP RES" font titleFont
set key bottom left Left reverse
plot for [r in "0 0.25 0.5 0.75 1"] file using "frequency_hz":"lp_1000hz_res".r."_db" with lines ls (r == "0" ? 1 : r == "0.25" ? 2 : r == "0.5" ? 3 : r == "0.75" ? 4 : 5) title "LP RES ".r
unset multiplot
