# The installable package: scripts/build-package.sh builds it, PSResourceGet publishes
# it to a temporary folder repository and installs it into a temporary user scope, and
# a fresh pwsh without the project on its module path imports it and takes a snapshot.
BeforeAll {
    . (Join-Path $PSScriptRoot 'TestHelpers.ps1')
    Add-Type -AssemblyName System.IO.Compression.ZipFile
    $nupkg = & bash (Join-Path $env:QUILLET_ROOT 'scripts/build-package.sh') 2>$null | Select-Object -Last 1
    # A home of its own: the repository list and the CurrentUser scope live below it.
    $tempHome = [System.IO.Directory]::CreateDirectory("$TestDrive/home").FullName
    $environment = @{
        HOME = $tempHome; XDG_DATA_HOME = "$tempHome/.local/share"; XDG_CONFIG_HOME = "$tempHome/.config"; XDG_CACHE_HOME = "$tempHome/.cache"
        PSModulePath = $null; POWERSHELL_TELEMETRY_OPTOUT = '1'; POWERSHELL_UPDATECHECK = 'Off'
    }
    $pwsh = Get-Command dotnet | Select-Object -ExpandProperty Source
    function Invoke-Pwsh([string] $Command) {
        $info = [System.Diagnostics.ProcessStartInfo]::new($pwsh)
        foreach ($arg in $env:QUILLET_PWSH_DLL, '-NoProfile', '-NonInteractive', '-Command', $Command) { $info.ArgumentList.Add($arg) }
        foreach ($name in $environment.Keys) {
            if ($null -eq $environment[$name]) { $null = $info.Environment.Remove($name) } else { $info.Environment[$name] = $environment[$name] }
        }
        $info.WorkingDirectory = $TestDrive
        $info.RedirectStandardOutput = $true
        $info.RedirectStandardError = $true
        $process = [System.Diagnostics.Process]::Start($info)
        $stderr = $process.StandardError.ReadToEndAsync()
        $stdout = $process.StandardOutput.ReadToEnd()
        $process.WaitForExit()
        [pscustomobject]@{ ExitCode = $process.ExitCode; Output = $stdout -split "`r?`n" -ne ''; ErrorText = $stderr.Result }
    }
}

# POSIX only: the package is built and installed here with bash and the local pwsh;
# Windows.Tests.ps1 installs it on Windows.
Describe 'the package' -Skip:$IsWindows {
    It 'holds the module and the native library for this platform' {
        $nupkg | Should -Exist
        $names = [System.IO.Compression.ZipFile]::OpenRead($nupkg) | ForEach-Object { $_.Entries.FullName; $_.Dispose() }
        $names | Should -Contain 'Tarvenic.Quillet.psd1'
        $names | Should -Contain 'Tarvenic.Quillet.dll'
        $names | Should -Contain 'Tarvenic.Quillet.Types.ps1xml'
        $names | Should -Contain 'en-US/about_Tarvenic.Quillet.help.txt'
        $names | Should -Contain 'runtimes/linux-x64/native/libquillet.so'
    }

    It 'holds the Windows library beside it when the Windows engine was built' {
        $windowsBuild = if ($env:QUILLET_WINDOWS_BUILD_DIR) { $env:QUILLET_WINDOWS_BUILD_DIR } else { "$env:QUILLET_BUILD_DIR-windows" }
        if (-not (Test-Path (Join-Path $windowsBuild 'src/quillet.dll'))) {
            Set-ItResult -Skipped -Because 'the Windows engine was not built here'
            return
        }
        $names = [System.IO.Compression.ZipFile]::OpenRead($nupkg) | ForEach-Object { $_.Entries.FullName; $_.Dispose() }
        $names | Should -Contain 'runtimes/win-x64/native/quillet.dll'
    }

    It 'installs from a folder repository into a clean scope, and a fresh pwsh imports it and takes a snapshot' {
        $repository = [System.IO.Directory]::CreateDirectory("$TestDrive/repository").FullName
        $install = Invoke-Pwsh "
            `$ErrorActionPreference = 'Stop'
            Register-PSResourceRepository -Name QuilletTest -Uri '$repository' -Trusted
            Publish-PSResource -NupkgPath '$nupkg' -Repository QuilletTest
            Install-PSResource Tarvenic.Quillet -Repository QuilletTest -Scope CurrentUser -TrustRepository
            (Get-InstalledPSResource Tarvenic.Quillet).InstalledLocation"
        $install.ErrorText | Should -BeNullOrEmpty
        $install.ExitCode | Should -Be 0
        $install.Output[-1] | Should -BeLike "$tempHome/*"

        $data = New-Tree "$TestDrive/data" @{ 'a.txt' = '123456789' }
        $run = Invoke-Pwsh "
            `$env:PSModulePath -split ':' | Where-Object { `$_ -like '$env:QUILLET_ROOT*' }
            Import-Module Tarvenic.Quillet -DisableNameChecking
            (Get-Module Tarvenic.Quillet).ModuleBase
            `$s = Calculate-Checksum '$data' -Type md5
            (Get-Items `$s)[0].Hash
            Calculate-Checksum '$data/nix' -ErrorAction SilentlyContinue; `$?"
        $run.ErrorText | Should -BeNullOrEmpty
        $run.Output | Should -HaveCount 3 -Because 'the project is not on the module path'
        $run.Output[0] | Should -BeLike "$tempHome/*"
        $run.Output[1] | Should -Be '25f9e794323b453885f5181f1b624d0b'
        $run.Output[2] | Should -Be 'False'
    }
}
