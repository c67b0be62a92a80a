#!/usr/bin/env bash
# Seeds for the executor target, written into the folder $1: each case of
# the Ghostscript comparison snippets and each FE test script.
set -euo pipefail
cd "$(dirname "$0")/../.."
n=0
for f in tests/fe/gs/*.ps; do
  while IFS= read -r line; do
    case "$line" in '' | %*) continue ;; esac
    n=$((n + 1))
    printf '%s\n' "$line" >"$1/gs-$n"
  done <"$f"
done
cp tests/fe/*.fe "$1/"
# Procedures changed while they run, ahead of the step and behind it, and
# names bound again inside the procedures they name; calls that end in a
# branch, and names defined again where they stand; rolls of two and three
# values, which have a way of their own, and reals written by cvs. Bound
# bodies run twice (by then taken apart once for good), then changed ahead
# of the step, behind it and between turns, defined again from inside, and
# looked at through execstack from inside loops. Bodies run often enough to
# be taken apart, whose elements then change kind, whose names come to find
# values, operators and procedures in turn, or find them under a dictionary
# begun on every call; failing quick forms inside them.
n=0
while IFS= read -r line; do
  n=$((n + 1))
  printf '%s\n' "$line" >"$1/changed-$n"
done <<'EOF'
/p { /p load 8 /mul cvx put 2 3 add } def p p
/p { 1 /p load 0 5 put } def p p { p } exec 2 { p } repeat
/p { /p load 7 [ 7 ] putinterval 1 2 } def p p
/p { 4 5 /p load 9 2 getinterval astore pop 1 2 } def p p
/p { /p load 6 /q cvx put 1 2 } def /q { 9 } def p p
/f { /f { 2 } def 1 } def f f
/f { /f { 2 } bind def 1 f } def f
/p { userdict /p 5 put 1 2 } def p p
/p { /p 5 store 1 2 } def { p } exec p
/g { 5 3 add << /add /mul load >> begin 5 3 add end 5 3 add } def g g
/b { 1 add /b load 1 /sub cvx put } def 10 3 /b load repeat 10 1 1 3 { pop b } for
/p { /x 1 def x /x 2 def x /x { 3 } def x } def p p
/p { /p load 6 /nosuchname cvx put 1 2 } def { p 3 } stopped
/p { /p load dup length 1 sub { } put 1 2 3 } bind def 3 { p } repeat
/p { /p load 0 1 getinterval cvx /p exch def 1 } def p p p
/a [ 1 2 3 ] def a { pop a 2 /stop cvx put } forall
/p { /p load 2 { 1 0 idiv } put 1 2 } def { p } stopped { p } stopped
/r { dup 0 gt { 1 sub /r load 6 { pop } put r } if } def 5 r
/b { 1 add } def /a [ 1 2 3 ] def 0 a { add /b load 1 /mul cvx put b } forall
/p { 2 add } def 0 << /x 1 /y 2 >> { exch pop p /p load 0 3 put } forall
/p { 1 add /p load bind pop } def 0 3 { p } repeat
/f { /f { 10 add } def 1 add f } def 0 f f
/l { 1 add dup 5 gt { /l load 3 /exit cvx put } if } def 0 { l } loop
/q { 1 2 } def 0 1 3 { /q load exch 2 mod 2 getinterval pop q } for
/s { /s load 0 /s load 1 1 getinterval putinterval 7 8 } def s s count
/t { 3 4 add /t load 1 4 array dup 0 /pop cvx put dup 1 { 1 } put 2 1 getinterval putinterval } def t t t
/p { /p load execstack pop 1 2 3 4 5 6 7 8 9 } def p count
/p { /p load dictstack pop 1 2 3 4 5 6 7 } def { p } exec count
/p { [ /add cvx /mul cvx ] /p load 3 2 getinterval copy pop 2 3 4 5 6 } def p p
/f { 1 true { 2 } if } def 0 3 { f } repeat countexecstack
/p { /p load 4 { 7 } put true { 1 } if } def p p
/g { dup 0 eq { countexecstack } { 1 sub g } ifelse } def 5 g
/f { true { 99 array execstack } if } def [ 1 2 ] { pop f } forall
/f { /x 5 def true { x } if } cvp def f f
/d { /x 1 def /x x 1 add def x } def 3 { d } repeat
/r { 3 -1 roll add exch 2 1 roll } bind def 1 2 3 4 5 { r } repeat (a) [ 1 ] 2 5 roll 3 1 roll
/b 20 string def 3.5 b cvs 1e-05 b cvs 0.0001 b cvs -0.125 20 string cvs 99999.95 b cvs 1234567.0 b cvs cvn
/p { 1 2 3 /p load 0 3 getinterval astore pop 4 } def p p
/p { [ 1 2 ] aload pop /p load 0 2 getinterval astore pop 3 } def p p
/a [ 1 2 3 ] def 0 a { add a aload pop a astore pop countexecstack add } forall
0 1 1 5 { [ exch /add cvx ] cvx exec 20 array execstack length add } for
/d << 1 (a) 2.5 (b) >> def d 1 get d 2.5 get d (k) known d 3 7 put d 3 get d 1.0 known d 2 (x) put d 2.0 get
/f { [ /f cvx ] cvx /f exch def 1 } def f f f
/p { mark 1 2 ] /p exch def 5 } def p p { p } stopped
/p { 1 /p load 0 2 getinterval aload pop ] } def mark p
0 1 1 3 { 3 array astore 40 array execstack pop aload pop add add } for
/x 0 def /p { /x x 1 add store x 2 gt { 5 dict begin /x 9 def /x 10 store x end } if } def 5 { p } repeat x
/p { /p { 7 } store 1 } def p p /p load xcheck
/x 1 def 0 1 1 4 { /x exch store 2 dict begin /x 5 store x end x countexecstack 20 array execstack length } for
/q { 1 } def /p { /q { 2 } store q /q load 0 3 put q } def p p
/x 1 def /d << /x 2 >> def 3 { x /x x 1 add store d begin x /x 7 store end } repeat x d /x get
/f { 10 3 sub } bind def f f /f load 2 /add cvx put f f
/g { 2 sub dup 0 gt { g } if } bind def 9 g 9 g
/s { 5 sub } bind def 0 1 1 4 { s /s load 0 7 put } for
/h { 1 sub /h { 2 sub } bind def } bind def 10 h h h
/k { /k load 8 /mul cvx put 4 1 sub } bind def k k k
/r { 6 2 sub /r load 2 { 3 } put } bind def r r r
/d { 1 sub } bind def 3 { 10 d d /d { 2 sub } def d } repeat
/p { 3 sub 40 array execstack length add } bind def 0 1 1 3 { p } for 0 [ 1 2 ] { p } forall
/e { 20 array execstack length } def /c { 1 sub e } bind def 0 1 1 2 { 2 { c pop } repeat } for
/q { 1 sub countexecstack add } bind def 0 3 { 5 q } repeat
/t { 1 sub dup 0 gt { t } { 30 array execstack } ifelse } bind def 4 t
/u { 8 sub /u load 0 9 put } bind def 1 u u u /u load 1 2 getinterval cvx exec
/v { 2 sub } bind def 0 5 { v } repeat /v { 1 0 idiv } bind def { 0 3 { v } repeat } stopped
0 5 { 1 add dup 3 eq { 99 array execstack exch } if } repeat countexecstack
0 1 1 6 { add dup 10 eq { 99 array execstack exch } if } for
0 { 1 add dup 4 eq { 40 array execstack exch } if dup 6 eq { exit } if } loop
0 2147483643 1 2147483647 { pop 1 add } for 0 -2147483645 -1 -2147483648 { pop 1 add } for
/b { 1 add } def 0 6 { b dup 3 eq { /b load 0 5 put } if } repeat
0 8 { 1 add dup 5 eq { { 1 0 idiv } stopped pop pop } if } repeat
/g { 1 add } def 0 1 1 4 { g add dup 7 gt { 20 array execstack length add } if } for
0 4 { 3 { 1 add } repeat dup 6 eq { exit } if } repeat
/p { 1 2 add } def 3 { p } repeat /p load 1 /sub cvx put 3 { p } repeat /p load 2 7 put 3 { p } repeat
/p { 5 add } def 0 3 { p } repeat /p load 0 (x) put { 0 3 { p } repeat } stopped
/n { add } def 1 2 3 4 3 { n } repeat /n 7 def 3 { n } repeat /n { mul } def 3 { n } repeat /n /add load def 2 { n } repeat
/x 3 def /p { x x mul } def 0 4 { p add 1 dict begin /x 2 def p end add } repeat
/p { 1 add countexecstack pop 20 array execstack length add } def 0 4 { p } repeat 0 1 1 3 { p } for
/p { dup 3 lt { 1 add p } if } def 0 p 0 p /p load 0 /pop cvx put { 0 p } stopped
/p { 1 exch sub } def 5 { 10 p } repeat { 5 { (a) p } repeat } stopped
/q { 2 } def /p { q q add } def 4 { p pop } repeat /q /mul load def { 4 { p } repeat } stopped
/p { 0 } def 0 1 1 6 { /p load 0 3 -1 roll put p add } for
/p { 1 add } def 0 5 { p /p load 0 /p load 0 get 1 add put } repeat
/p { 1 add } def 0 3 { p } repeat /p { 2 } def 3 { p } repeat /p { true { 1 add } if } def 4 { 0 p add } repeat
EOF
# The bill-of-materials database built-ins on malformed databases, layout
# definitions, attribute definitions and names, and on a database that
# holds itself.
n=0
while IFS= read -r line; do
  n=$((n + 1))
  printf '%s\n' "$line" >"$1/bom-$n"
done <<'EOF'
/d aBOMLayoutMakeDefaultDB def d aBOMLayoutNew exch aBOMLayoutNew pop pop d (Layout 1) aBOMLayoutDelete aBOMLayoutNew
/d aBOMLayoutMakeDefaultDB def [ d aload pop 0 ] aBOMLayoutNew d 5 aBOMLayoutGetDef [ << >> ] aBOMLayoutGetList
/d aBOMLayoutMakeDefaultDB def d 0 get (Layout 1) [ 1 2 3 ] put { d (Layout 1) aBOMAttributeNew } stopped d
/d aBOMLayoutMakeDefaultDB def d 0 get (Layout 1) [ 7 (x) ] put { d (Layout 1) aBOMAttributeGetList } stopped
/d aBOMLayoutMakeDefaultDB def d 1 d put d aBOMLayoutNew d (Layout 1) (Parts) aBOMLayoutRedefine
/d aBOMLayoutMakeDefaultDB def d 1 [ 1 /Layout (Layout 1) d ] put d aBOMLayoutNew d (Layout 1) aBOMLayoutDelete
/d aBOMLayoutMakeDefaultDB def d (Layout 1) (Attribute 1) (Bolt) [ 1 2 3 4 ] aBOMAttributeRedefine pop pop (Layout 1) (Bolt) aBOMAttributeGetDef
/d aBOMLayoutMakeDefaultDB def d (Layout 1) (Attribute 1) (Attribute 1) 7 aBOMAttributeRedefine
/d aBOMLayoutMakeDefaultDB def d (Layout 1) 300 string aBOMAttributeDelete d /Layout (x) aBOMLayoutRedefine
/d aBOMLayoutMakeDefaultDB def d (Layout 1) (Attribute 1) aBOMAttributeDelete pop (Layout 1) aBOMAttributeNew pop (Layout 1) (Attribute 1) aBOMAttributeGetDef
/d aBOMLayoutMakeDefaultDB def 0 1 40 { pop d aBOMLayoutNew pop pop } for d aBOMLayoutGetList length
/d aBOMLayoutMakeDefaultDB def d 0 get (Layout 1) get 0 get (Attribute 1) null put d (Layout 1) (Attribute 1) aBOMAttributeGetDef
/d aBOMLayoutMakeDefaultDB def d 0 get (Layout 1) d put { d (Layout 1) aBOMAttributeNew } stopped d (Layout 1) (Layout 1) aBOMLayoutRedefine
null aBOMLayoutGetList 5 (a) aBOMLayoutGetDef (s) aBOMLayoutNew [ 1 2 ] (x) aBOMLayoutDelete
[ << >> [ ] ] dup (a) (b) aBOMLayoutRedefine pop pop dup (a) aBOMAttributeGetList [ << >> [ ] ] (a) aBOMAttributeNew
EOF
