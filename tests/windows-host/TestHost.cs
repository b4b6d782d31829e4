// The host of the test pwsh: a console without a console buffer, whose text goes to
// the process's standard output and error (wine runs it with both redirected).
using System;
using System.Globalization;
using System.Management.Automation.Host;

internal sealed class TestHost : PSHost {
  private readonly HostUserInterface m_ui = new HostUserInterface();
  private readonly Guid m_id = Guid.NewGuid();

  // The value of `exit N`, once a script has called it.
  public int? ExitCode { get; private set; }

  public override string Name => "QuilletTestHost";
  public override Version Version => new Version(7, 6, 9);
  public override Guid InstanceId => m_id;
  public override PSHostUserInterface UI => m_ui;
  public override CultureInfo CurrentCulture => CultureInfo.CurrentCulture;
  public override CultureInfo CurrentUICulture => CultureInfo.CurrentUICulture;

  public override void SetShouldExit(int p_nExitCode) => ExitCode = p_nExitCode;
  public override void EnterNestedPrompt() => throw new NotSupportedException("the test host has no nested prompt");
  public override void ExitNestedPrompt() => throw new NotSupportedException("the test host has no nested prompt");
  public override void NotifyBeginApplication() { }
  public override void NotifyEndApplication() { }
}
