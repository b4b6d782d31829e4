# Prints the run tables of src/foundation/CaseMapping.cpp from the invariant culture's
# case mappings of every UTF-16 unit, the casing that pwsh's wildcards use here.
# Each run { first, last, delta, stride }: every stride-th unit from first to last
# maps to itself + delta. Run it with the local pwsh:
#   dotnet "$(scripts/install-host.sh)" -NoProfile -File scripts/case-table.ps1
$text = [System.Globalization.CultureInfo]::InvariantCulture.TextInfo
function Runs([scriptblock] $Map) {
    $runs = [System.Collections.Generic.List[object]]::new()
    for ($c = 0; $c -lt 0x10000; $c++) {
        $delta = [int](& $Map ([char]$c)) - $c
        if ($delta -eq 0) { continue }
        $last = if ($runs.Count) { $runs[$runs.Count - 1] } else { $null }
        $step = if ($last) { $c - $last.Last } else { 0 }
        if ($last -and $last.Delta -eq $delta -and (($last.Stride -eq 0 -and $step -le 2) -or $step -eq $last.Stride)) {
            $last.Stride = $step
            $last.Last = $c
            continue
        }
        $runs.Add([pscustomobject]@{ First = $c; Last = $c; Delta = $delta; Stride = 0 })
    }
    foreach ($r in $runs) { '    {{0x{0:x4}, 0x{1:x4}, {2}, {3}}},' -f $r.First, $r.Last, $r.Delta, [Math]::Max($r.Stride, 1) }
}
'// lower'
Runs { param($c) $text.ToLower($c) }
'// upper'
Runs { param($c) $text.ToUpper($c) }
