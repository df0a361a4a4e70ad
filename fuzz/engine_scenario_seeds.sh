#!/bin/sh
# Writes seed scenarios for fuzz_engine_scenario into the corpus directory given (made when missing). The first byte
# of each seed picks the character set and input (0: UTF-8 with Return, 2: UTF-8 with the mouse, 1: Shift_JIS); the
# demo game is seeded as it stands, its macros after the ";;macro" line.
set -eu
out=${1:?usage: engine_scenario_seeds.sh CORPUS_DIR}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"

seed() { # name, first byte (octal), text
    { printf "\\$2"; printf '%s' "$3"; } > "$out/$1"
}

seed text 000 '　Hello[rt]
　world@
[rp]
　second page@'
seed mouse 002 '　Click me@[rp]Bye'
seed sjis 001 "$(printf '\201\100abc\202\240@')"
seed wait 000 '[wait time=100]
　text@
[wait time=50 mode=1]'
seed vars 000 '[var name=f.a data=1]
[if estimate="$f.a == 1"]
[debugprint data="$f.a + 1"]
[elseif estimate="$f.a > 2"]
no
[/if]
*loop
[var name=f.a data="$f.a + 1"]
[if estimate="$f.a < 5"]
[jump label=loop]
[/if]
　done@'
seed macro 000 '[greet who=you]
[greet who=me]
　end@
;;macro
*greet
[debugprint data="$who"]
　hi@
[return]'
seed lua 000 '[lua]
function f(lua)
  lua:tag({"var", name = "f.x", data = "7"})
  lua:enqueueTag("rt")
  lua:setTagFilter({debugprint = function(l, p) return p.data == "x" end})
end
[/lua]
[calllua function=f]
[debugprint data=x]
[debugprint data=y]
　text@'
seed layers 000 '[lyc id=0 file=image/none.png]
[lyc id=a width=20 height=10 color=0xff0000]
[flip]
[lydel id=a]
[glyph layer=a left=1 top=2]
　text@[rp]'
seed modes 000 '[automode allow=1]
[skip allow=1 unread=1]
[alreadyread]
　one@two@three@[rp]
[exec command=automode]
　four@five@'
seed saveload 000 '[var name=g.a data=3]
[save file=s.dat]
　page@
[load file=s.dat]
[reset]
　after@'
seed events 000 '[setonclick label=clicked]
[rclick label=r call=1]
[keyconfig role=0 keys=13]
　wait@
[stop]
*clicked
[delonclick]
　clicked@
[exit]
*r
[return]'
seed ruby 000 '[ruby text=かん]漢[/ruby]字[rt]
[@]
[print data="$1+2"]@[rp]
[file command=delete target=x.dat]
[callnative module=lib.so method=f param=p result=f.r]
[openbrowser url=http://example.invalid/]
[caption data=title]
[mouse left=1 top=2]
[debug mode=1 level=3]'
if [ -f "$here/../demo/main.iet" ]; then
    { printf '\000'; cat "$here/../demo/main.iet"; printf '\n;;macro\n'; cat "$here/../demo/macro.iet"; } > "$out/demo"
fi
seed varsystem 000 '[var name=f.s data="a,b,c"]
[var name=f.n system=length source="$f.s"]
[var name=f.a system=explode source="$f.s" delimiter=","]
[var name=f.j system=implode source=f.a delimiter="-"]
[var name=f.u system=substr source="$f.s" position=1 length=3]
[var name=f.e system=url_encode source="$f.s"]
[var name=f.b system=base64_encode source="$f.s"]
[var name=f.d system=date format="%Y"]
[var name=f.l system=get_layer_info id=0]
[var name=f.g system=get_font]
[var name=f.c system=file_crc file=main.iet]
[file command=copy src=main.iet dst=copy.iet]
[jump file=copy.iet label=end]
*end
　done@'
seed savestates 000 '[lyc id=0 file=image/bg.png]
[lyc id=g file=image/glyph.png]
[glyph layer=g left=2 top=2]
[flip]
[alreadyread]
[mac a=1]
[load file=m.dat]
　after@
;;macro
*mac
[var name=f.x data="$a"]
[call label=deeper]
[return]
*deeper
[save file=m.dat]
　inside@
[wait time=30]
[lydel id=g]
[return]'
seed luastack 000 '[lua]
function s(lua)
  local st = lua:getScriptStack()
  lua:setScriptStack(st)
  lua:tag({"save", file = "l.dat"})
  lua:setScriptStatus(lua:getScriptStatus())
end
[/lua]
[call label=a]
　end@
*a
[calllua function=s]
　mid@
[load file=l.dat]
[return]'
