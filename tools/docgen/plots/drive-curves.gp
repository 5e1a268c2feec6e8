# The seven drive types' transfer curves at three drive amounts, one panel per type.
load scriptdir."/style.gp"
set terminal pngcairo size 800,520 font figureFont
set output outdir."/drive-curves.png"

slugs = "braids_overdrive plaits_overdrive warps_saturation warps_fold vcf_clip plaits_shape clean"
names = "'Braids Overdrive' 'Plaits Overdrive' 'Warps Saturation' 'Warps Fold' 'VCF Clip' 'Plaits Shape' 'Clean'"
file = datadir."/drive-curves.tsv"

set multiplot layout 2,4 margins 0.08,0.975,0.11,0.95 spacing 0.045,0.1
set xrange [-1:1]
set yrange [-1.3:1.3]
set xtics -1,1,1
set ytics -1,0.5,1
set format y "%g"
do for [t=1:7] {
    slug = word(slugs, t)
    set title word(names, t) font titleFont offset 0,-0.6
    if ((t - 1) % 4 == 0) { set ylabel "output (full scale = 1)" offset 1,0 } else { unset ylabel }
    if (t > 4) { set xlabel "input (full scale = 1)" } else { unset xlabel }
    plot x ls 9, 1 ls 9, -1 ls 9, \
         file using "input":slug."_drive0.25" with lines ls 1, \
         "" using "input":slug."_drive0.5" with lines ls 2, \
         "" using "input":slug."_drive1" with lines ls 3
}

# The eighth cell holds the legend; the constant 2 lies off its range and only gives gnuplot a
# curve to plot beside the legend entries.
unset title; unset xlabel; unset ylabel; unset tics; unset border; unset grid
set xrange [0:1]; set yrange [0:1]
set key at graph -0.02,0.9 left top Left reverse samplen 2.5 spacing 1.4 font figureFont
plot 2 notitle, keyentry with lines ls 1 title "DRIVE 0.25", \
     keyentry with lines ls 2 title "DRIVE 0.5", \
     keyentry with lines ls 3 title "DRIVE 1", \
     keyentry with lines ls 9 title "DRIVE 0, ±1 limit"
unset multiplot
