#!/usr/bin/env python3
"""Dimensions of known geometry made and measured by ezdxf, printed one a
line for the DXF dimension entry's test:

    name dxftype count x1 y1 z1 ... x5 y5 z5 measurement

The points are in the entry's order: for linear types the extension-line
origin whose extension line ezdxf's definition point lies on comes second,
the definition point third and the text point fourth; for the two-line
angular dimension each line's start, then each line's end, then the arc
location; for radius and diameter dimensions the centre (or the far point)
then the point on the circle, then the text point. Angles in degrees.
"""
import ezdxf

doc = ezdxf.new(setup=True)
msp = doc.modelspace()
ZERO = (0.0, 0.0, 0.0)


def emit(name, dxftype, points, measurement):
    points = [tuple(p) for p in points] + [ZERO] * (5 - len(points))
    fields = [name, str(dxftype), str(len([p for p in points if p is not ZERO]))]
    for p in points:
        fields += ["%.17g" % c for c in p]
    fields.append("%.17g" % measurement)
    print(" ".join(fields))


def linear(name, base, p1, p2, angle):
    d = msp.add_linear_dim(base=base, p1=p1, p2=p2, angle=angle)
    d.render()
    e = d.dimension
    emit(name, 0, [e.dxf.defpoint3, e.dxf.defpoint2, e.dxf.defpoint, e.dxf.text_midpoint],
         abs(e.get_measurement()))


def aligned(name, p1, p2, distance):
    d = msp.add_aligned_dim(p1=p1, p2=p2, distance=distance)
    d.render()
    e = d.dimension
    emit(name, 1, [e.dxf.defpoint2, e.dxf.defpoint3, e.dxf.defpoint, e.dxf.text_midpoint], e.get_measurement())


def angular(name, base, line1, line2):
    d = msp.add_angular_dim_2l(base=base, line1=line1, line2=line2)
    d.render()
    e = d.dimension
    emit(name, 2, [e.dxf.defpoint2, e.dxf.defpoint4, e.dxf.defpoint3, e.dxf.defpoint, e.dxf.defpoint5],
         e.get_measurement())


def radius(name, center, r, angle):
    d = msp.add_radius_dim(center=center, radius=r, angle=angle)
    d.render()
    e = d.dimension
    emit(name, 4, [e.dxf.defpoint, e.dxf.defpoint4, e.dxf.text_midpoint], e.get_measurement())


def diameter(name, center, r, angle):
    d = msp.add_diameter_dim(center=center, radius=r, angle=angle)
    d.render()
    e = d.dimension
    emit(name, 3, [e.dxf.defpoint, e.dxf.defpoint4, e.dxf.text_midpoint], e.get_measurement())


linear("horizontal", (3, 6), (0, 0), (3, 4), 0)
linear("vertical", (6, 2), (0, 0), (3, 4), 90)
linear("rotated30", (3, 5), (0, 0), (3, 4), 30)
linear("rotated-60", (-2, 1), (1.5, -2), (7, 3.25), -60)
aligned("aligned", (0, 0), (3, 4), 1)
aligned("aligned-down", (2, 7), (-1, 1.5), -2)
angular("angle45", (3, 1), ((1, 0), (5, 0)), ((1, 1), (4, 4)))
angular("angle120", (0, 3), ((2, 0), (6, 0)), ((-1, 1.7320508075688772), (-3, 5.196152422706632)))
radius("radius", (1, 2), 2.5, 40)
diameter("diameter", (-3, 0.5), 1.75, 200)
