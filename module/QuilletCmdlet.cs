// What every command of the module shares: the bridge to the engine, the one
// StopProcessing, and the session's current file-system location.
using System.Management.Automation;

namespace Quillet;

public abstract class QuilletCmdlet : PSCmdlet
{
    private protected QuilletCmdlet()
    {
        Engine = new EngineCall(this);
    }

    private protected EngineCall Engine { get; }

    // The base of relative paths: the session's location, never the process's directory.
    private protected string Location => UserPath.Location(this);

    protected override void StopProcessing()
    {
        Engine.Stop();
    }
}
