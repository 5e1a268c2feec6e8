# Shared look of the guide's figures: drawn for a page about 800 pixels wide.
set encoding utf8
set datafile separator "\t"
set datafile columnheaders
set termoption enhanced
set grid lc rgb "#d8d8d8" lw 1
set border lc rgb "#404040"
set tics nomirror
set key noautotitle
set style line 1 lc rgb "#1f77b4" lw 2
set style line 2 lc rgb "#d62728" lw 2
set style line 3 lc rgb "#2ca02c" lw 2
set style line 4 lc rgb "#9467bd" lw 2
set style line 5 lc rgb "#ff7f0e" lw 2
set style line 9 lc rgb "#808080" lw 1 dt 2
figureFont = "Liberation Sans,11"
titleFont = "Liberation Sans Bold,11"
