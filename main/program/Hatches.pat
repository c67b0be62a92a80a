;; Hatch patterns shipped with the program. A line starting with "*" names
;; a pattern; each line after it is one family of parallel lines: angle in
;; degrees, origin x and y, shift along the lines, distance between lines,
;; then optionally dash lengths (strokes positive, gaps negative, 0 a dot).
;; Lengths are inches.
*Diagonal, lines at 45 degrees
45, 0,0, 0,0.125
*Crossed, diagonal lines both ways
45, 0,0, 0,0.125
135, 0,0, 0,0.125
*Horizontal, horizontal lines
0, 0,0, 0,0.125
*Vertical, vertical lines
90, 0,0, 0,0.125
*Grid, a square grid
0, 0,0, 0,0.125
90, 0,0, 0,0.125
*Dashed, dashed diagonal lines
45, 0,0, 0.0625,0.125, 0.125,-0.0625
*Steep, lines at 60 degrees
60, 0,0, 0,0.1
*Masonry, courses of blocks
0, 0,0, 0,0.25
90, 0,0, 0.25,0.25, 0.25,-0.25
