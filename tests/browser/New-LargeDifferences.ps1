# Returns an array of -Count DifferenceItem records spread over a thousand folders, as a
# large comparison of md5 snapshots gives them: half changed in length and content, a
# quarter new, a quarter missing. Used by the browser tests and the report benchmark.
param([int] $Count = 100000)
$records = [Quillet.DifferenceItem[]]::new($Count)
$time = [datetime]::new(2026, 5, 1, 8, 0, 0, [System.DateTimeKind]::Utc)
for ($i = 0; $i -lt $Count; $i++) {
    $item = [Quillet.DifferenceItem]::new()
    $item.Path = "/srv/data/d$($i % 1000)/file$i.dat"
    $kind = $i % 4
    $item.Type = ('*', '*', '+', '-')[$kind]
    if ($kind -ne 2) {
        $item.OldSize = 1000 + $i
        $item.OldHash = [Convert]::ToHexStringLower([System.Security.Cryptography.MD5]::HashData([BitConverter]::GetBytes(2 * $i)))
        $item.OldLastWriteTime = $time
    }
    if ($kind -ne 3) {
        $item.NewSize = 2000 + $i
        $item.NewHash = [Convert]::ToHexStringLower([System.Security.Cryptography.MD5]::HashData([BitConverter]::GetBytes(2 * $i + 1)))
        $item.NewLastWriteTime = $time.AddSeconds($i)
    }
    if ($kind -lt 2) { $item.Changes = 'Size, Checksum, LastWriteTime' }
    $records[$i] = $item
}
, $records
