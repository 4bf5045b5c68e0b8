package flash.events {
// Declared for the compiler only, with no more than the test's game uses;
// the player supplies the real class at run time.
public class EventDispatcher {
  public function EventDispatcher(target:Object = null) {}
}
}
