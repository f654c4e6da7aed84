#!/usr/bin/env bash
# N001's lot 1 comes to life twice in child processes (the install given as the folder that holds
# the products, so the base game is known): the same objects, refusal, Sims'
# interaction starts and state digests every thousand ticks, both times.
set -euo pipefail
maker="$1" sim="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
run() {
    "$sim" "$dir/sample/install" "$dir/sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package" 10000 1 |
        sed -E 's/^[0-9:.]+ //'
}
first=$(run)
second=$(run)
echo "$first"
expect() { grep -qxF -- "$1" <<<"$first" || { echo "expected: $1"; exit 1; }; }
expect "object 1 0x5A3C0001 SampleDiningChair at (9.50, 9.50, 1)"
expect "object 4 0x8D1E0001 SampleHusband at (10.50, 10.50, 1) (Sim)"
expect "object 2 0x5A3C0002 SampleFloorLamp at (11.50, 8.50, 1) playing \"a-lamp-glow\""
expect "refused 3: no definition for 0x5A3CFFFF SampleLostObject"
expect "info: simulation: Sim 4 starts \"Sit\" on SampleDiningChair 1 (script, tick 0)"
test "$(grep -c "^tick [0-9]* digest" <<<"$first")" = 10
test "$(grep "digest" <<<"$first")" = "$(grep "digest" <<<"$second")"
# With the route sources of the install's models: the lamp's placement in its room, on a wall and
# off the lot, and every Sim's route to the chair's slot (the couple's and their child's).
expect "lamp placement: room ok wall 8 off the lot 2"
test "$(grep -cE "^Sim [0-9]+ route to SampleDiningChair's slot: [1-9][0-9]* points, failure 0$" <<<"$first")" = 3
# Each Sim asks for new wants: the grown tree's open wants in score order, the held want kept.
expect "neighbor 1 wants after a refill: 0x111/1839094000 0x114/0 0x113/0 held -"
expect "neighbor 2 wants after a refill: 0x111/1839094000 0x114/0 0x113/0 held -"
expect "refills still asked: 0"
# Lot 1's outer door joins its first room and the yard both ways, the inner door its two rooms.
expect "room 0 links to room 1 through door 6"
expect "room 1 links to room 0 through door 6"
expect "room 1 links to room 2 through door 8"
expect "room 2 links to room 1 through door 8"
# Lot 3: the potted fern in the end table's slot follows the table's move and goes when it goes;
# the door in the parting wall links the two rooms both ways.
third=$("$sim" "$dir/sample/install" "$dir/sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot3.package" 10 1)
echo "$third"
for line in "object 1 0x5A3C0004 SampleEndTable at (3.50, 3.50, 1)" "object 1 holds object 2 in slot 0" \
            "object 1 moved to (4.50, 3.50): object 2 at (4.50, 3.50)" "object 1 deleted: object 2 is gone too" \
            "object 3 0x5A3C0005 SampleDoor at (5.50, 3.50, 1)" "room 1 links to room 2 through door 3" \
            "room 2 links to room 1 through door 3"; do
    grep -qxF -- "$line" <<<"$third" || { echo "expected: $line"; exit 1; }
done
# --walk: the wife walks in through the door to the chair, and the run prints her route events:
# the route planned, the trees called, her arrival and final facing, and her clips.
walked=$("$sim" "$dir/sample/install" "$dir/sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package" 100 1 --walk)
for line in "Sim 5 steps outside to (5.50, 9.50) and is sent to SampleDiningChair 1" \
            "tick 0 Sim 5: route to object 1 slot 0: 14 points, 4.29 tiles" "tick 0 Sim 5: calls the start tree 0x1110" \
            "tick 32 Sim 5: calls the passage tree 0x1000" "tick 72 Sim 5: arrived at (9.50, 8.50) facing 4" \
            "tick 72 Sim 5: calls the end tree 0x1111" "tick 18 Sim 5 at (6.32, 9.50) facing 2 shows \"a-male-walk-alt0-normal\""; do
    grep -qxF -- "$line" <<<"$walked" || { echo "$walked"; echo "expected: $line"; exit 1; }
done
