@{
    RootModule           = 'Tarvenic.Quillet.dll'
    ModuleVersion        = '1.0.23.0'
    GUID                 = '5b0f3c1e-8a47-4d2e-9c61-3f7a2e9d4b18'
    Author               = 'Tarvenic'
    CompanyName          = 'Tarvenic'
    Copyright            = '(c) Tarvenic. All rights reserved.'
    Description          = 'Snapshots of file trees with CRC or MD5 checksums: take, list, store, load and compare them.'
    PowerShellVersion    = '7.6'
    CompatiblePSEditions = @('Core')
    TypesToProcess       = @('Tarvenic.Quillet.Types.ps1xml')
    FormatsToProcess     = @('Tarvenic.Quillet.Format.ps1xml')
    CmdletsToExport      = @(
        'Calculate-Checksum'
        'Print-Data'
        'Store-Data'
        'Load-Data'
        'Get-Items'
        'Print-Items'
        'Compare-Data'
        'Print-Differences'
        'Export-ChangeReport'
    )
    FunctionsToExport    = @()
    VariablesToExport    = @()
    AliasesToExport      = @()
}
